// The link's nine registered window messages.
#include "link/LinkMessages.h"

#include <string>

#include "base/Exception.h"

// Each id stays 0 until RegisterLinkMessages runs; the dispatchers test for Msg 0 first, so an id
// that is still 0 never matches a message.
UINT VeskD_CM_StartDownload = 0;
UINT VeskD_CM_Connect = 0;
UINT VeskD_CM_Disconnect = 0;
UINT VeskD_MC_Connected = 0;
UINT VeskD_MC_Disconnect = 0;
UINT VeskD_MC_SetProxy = 0;
UINT VeskD_MC_DownloadFinished = 0;
UINT VeskD_MC_CloseForUpdate = 0;
UINT VeskD_UM_DataReleased = 0;

void RegisterLinkMessages() {
  // Pairs each global with the name it is registered under, so one loop fills all nine.
  struct Entry {
    UINT* id;
    const char* name;
  };
  // Registered in this order; clients rely only on the names.
  const Entry entries[] = {
      {&VeskD_CM_StartDownload, "VeskD_CM_StartDownload"},
      {&VeskD_CM_Connect, "VeskD_CM_Connect"},
      {&VeskD_CM_Disconnect, "VeskD_CM_Disconnect"},
      {&VeskD_MC_Connected, "VeskD_MC_Connected"},
      {&VeskD_MC_Disconnect, "VeskD_MC_Disconnect"},
      {&VeskD_MC_SetProxy, "VeskD_MC_SetProxy"},
      {&VeskD_MC_DownloadFinished, "VeskD_MC_DownloadFinished"},
      {&VeskD_MC_CloseForUpdate, "VeskD_MC_CloseForUpdate"},
      {&VeskD_UM_DataReleased, "VeskD_UM_DataReleased"},
  };
  // Stops at the first name the system refuses: ids registered before it keep their values, later
  // ones stay 0.
  for (const Entry& entry : entries) {
    UINT id = RegisterWindowMessageA(entry.name);
    if (id == 0) {
      const DWORD error = GetLastError();
      throw Exception(std::string("RegisterWindowMessage failed for ") + entry.name + " with error code " +
                      std::to_string(error));
    }
    *entry.id = id;
  }
}
