// TUpdateCheck: the version list, the decision, the due test and the check's course.
#include "app/UpdateCheck.h"

#include <cmath>

#include "app/ServiceUrl.h"
#include "engine/RequestUrl.h"
#include "engine/ServiceFormats.h"
#include "util/VersionFunc.h"

namespace {

// A whole decimal number (one sign allowed) from 0 to 2^31-1.
bool ParseFileSize(const std::string& text, int32_t& size) {
  // Examples: "+12" gives 12 and "-0" gives 0. "-5", "", "+" and "12a" fail. "2147483648" fails at
  // its last digit, because the bound is checked after each digit and the value never leaves
  // int64.
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) return false;
  }
  if (negative && value != 0) return false;
  size = static_cast<int32_t>(value);
  return true;
}

// The whole day of a date-and-time value; false for a value no day count can hold.
bool DayOf(double dateTime, int32_t& day) {
  // Floor, not truncation: -0.5 is day -1. A NaN fails both comparisons and is refused.
  double whole = std::floor(dateTime);
  if (!(whole >= INT32_MIN && whole <= INT32_MAX)) return false;
  day = static_cast<int32_t>(whole);
  return true;
}

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Counts years from March, so January and February belong to the year before and the leap day
  // falls at a year's end.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // For 1 January 1970: year 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080; 4*146097
  // + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

// 30 December 1899 is day 0; 1 January 1970 is day 25569.
constexpr int64_t kUnixEpochDay = 25569;

}  // namespace

TVersionList ParseVersionList(std::string_view text) {
  TVersionList list;
  size_t pos = 0;
  while (pos < text.size()) {
    // A line ends at CR or at LF. Empty lines and unknown keys change nothing. A key given twice
    // keeps its later value.
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string key, value;
    SplitKeyValue(std::string(text.substr(pos, end - pos)), true, key, value);
    if (key == "VESKDOWNLOAD.DLL") {
      list.Dll = value;
      list.HasVersion = true;
    } else if (key == "VESKDOWNLOADMANAGER.EXE") {
      list.Exe = value;
      list.HasVersion = true;
    } else if (key == "FILESIZE") {
      // A bad FILESIZE line clears both Size and SizeValid, even when an earlier line was valid.
      list.SizeValid = ParseFileSize(value, list.Size);
      if (!list.SizeValid) list.Size = 0;
    }
    // CR LF ends one line, not two.
    pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
  }
  return list;
}

TUpdateDecision DecideUpdate(const TVersionList& list, const std::string& installedDll,
                             const std::string& installedExe) {
  TUpdateDecision decision;
  if (!list.HasVersion) return decision;
  // A newer version of either file is enough.
  bool newer = CompareVersions(installedDll, list.Dll) < 0 || CompareVersions(installedExe, list.Exe) < 0;
  if (!newer) {
    decision.Verdict = TUpdateVerdict::Current;
  } else if (list.SizeValid) {
    decision.Verdict = TUpdateVerdict::Newer;
    decision.Size = list.Size;
  }
  return decision;
}

double DateTimeFromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                         int32_t milliseconds) {
  // Example: 1 January 1970 at 12:00 is 0 + 25569 + 43200/86400 = 25569.5.
  int64_t days = DaysFromCivil(year, month, day) + kUnixEpochDay;
  double seconds = hour * 3600.0 + minute * 60.0 + second + milliseconds / 1000.0;
  return static_cast<double>(days) + seconds / 86400.0;
}

// The stored day is whole but now keeps its time of day, so the check becomes due partway through
// a day.
bool IsUpdateCheckDue(double now, int32_t last) { return now - last > kUpdateCheckDays; }

TUpdateCheck::TUpdateCheck(const TUpdateCheckServices& services, IUpdateCheckHost& host)
    : services_(services), host_(host) {}

TUpdateCheck::~TUpdateCheck() = default;

void TUpdateCheck::Setup(const TUpdateCheckSetup& setup) {
  setup_ = setup;
  ready_ = true;
}

void TUpdateCheck::CheckIfDue() {
  if (!ready_) return;
  if (IsUpdateCheckDue(services_.Clock.LocalDateTime(), services_.Settings.GetInt(kLastUpdateCheck))) Check(true);
}

void TUpdateCheck::Check(bool silent) {
  if (!ready_) return;
  if (phase_ == TPhase::Fetching) {
    // The user asked while a silent check runs: that one answers the user.
    if (!silent) manual_ = true;
    return;
  }
  // While Report's dialogs are open (phase Reporting), a request is dropped.
  if (phase_ != TPhase::Idle) return;
  // Without an account the service cannot be asked: nothing happens, manual or silent.
  if (setup_.UserName.empty() || setup_.Password.empty()) return;
  // Nothing is sent to an address that reads two ways.
  const TRequestUrl request = ReadRequestUrl(VersionListUrl(setup_.UserName, setup_.Password));
  if (!request.Accepted) {
    if (!silent) ReportFailure(request.Reason);
    return;
  }
  std::string tempDir = services_.Files.TempDir();
  // Without a temporary folder no engine is made, and the case is reported the same as a failed
  // engine.
  if (!tempDir.empty()) engine_ = services_.Engines.CreateEngine(*this);
  if (!engine_) {
    if (!silent) ReportFailure();
    return;
  }
  phase_ = TPhase::Fetching;
  manual_ = !silent;
  // A new serial makes any end still posted from an earlier check fail the test in InfoReady.
  ++serial_;
  updateFile_ = tempDir + kVersionListName;
  transferId_ = engine_->Start(request.Fetch, updateFile_);
  if (transferId_ == 0) {
    // Refused: no end report will come, so the check ends here.
    bool manual = manual_;
    EndTransfer();
    // Back to Idle before the dialog, so a check asked for while it is open can start.
    phase_ = TPhase::Idle;
    if (manual) ReportFailure();
  }
}

void TUpdateCheck::EngineEvent(int32_t id, int32_t event, int32_t value) {
  if (event != kTransferEnd || phase_ != TPhase::Fetching) return;
  if (id != 0 && id != transferId_) return;
  // Handled later from the window's messages, not inside the engine callback. The serial travels
  // in lParam to tell this check from others.
  services_.Window.Post(kMsgUpdateInfoReady, static_cast<uint32_t>(value), static_cast<intptr_t>(serial_));
}

void TUpdateCheck::InfoReady(uintptr_t wParam, intptr_t lParam) {
  // Ends posted for an earlier check, or before Shutdown, carry an old serial and are dropped.
  if (phase_ != TPhase::Fetching || static_cast<uint32_t>(lParam) != serial_) return;
  TUpdateDecision decision;
  // Only 1 is a transfer that arrived.
  if (wParam == 1) decision = ReadVersionsFile(updateFile_);
  // The list is read: the engine and the file go before any dialog opens.
  EndTransfer();
  phase_ = TPhase::Reporting;
  Report(decision);
  // Until Report returns, the phase stays Reporting, so events handled during its dialogs start no
  // new check.
  phase_ = TPhase::Idle;
}

TUpdateDecision TUpdateCheck::ReadVersionsFile(const std::string& fileName) {
  std::string text;
  if (!services_.Files.ReadSmallFile(fileName, kVersionListMax, text)) return {};
  TVersionList list = ParseVersionList(text);
  int32_t today = 0;
  // The day is stored only when the list names a version, so a reply without one leaves the check
  // due.
  if (list.HasVersion && DayOf(services_.Clock.LocalDateTime(), today))
    services_.Settings.SetInt(kLastUpdateCheck, today);
  return DecideUpdate(list, services_.Files.FileVersion(setup_.DllPath), services_.Files.FileVersion(setup_.ProgramFile));
}

void TUpdateCheck::EndTransfer() {
  // Destroying the engine stops its work, and no event follows.
  engine_.reset();
  transferId_ = 0;
  if (!updateFile_.empty()) {
    if (services_.Files.FileExists(updateFile_)) services_.Files.RemoveFile(updateFile_);
    updateFile_.clear();
  }
}

void TUpdateCheck::Report(TUpdateDecision decision) {
  bool manual = manual_;
  switch (decision.Verdict) {
    case TUpdateVerdict::Newer: {
      // Truncates: 1536 bytes are 1 KB, and less than 1024 bytes is 0.
      const int32_t sizeKB = decision.Size / 1024;
      // A package that could not be fetched is not offered.
      if (const TRequestUrl request = ReadRequestUrl(UpdatePackageRequest(sizeKB)); !request.Accepted) {
        if (manual) ReportFailure(request.Reason);
        return;
      }
      // ready_ is tested again after the dialog, since Shutdown may have run while it was open.
      if (host_.AskUser(kUpdateOfferText, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo) == mrYes && ready_) {
        host_.QueueUpdatePackage(UpdatePackageUrl(sizeKB), setup_.UpdateDir + kUpdatePackageName,
                                 MakeDownloadInfo("", "", kUpdateDisplayName, sizeKB, 0, 0));
      }
      return;
    }
    case TUpdateVerdict::Current:
      if (manual) host_.AskUser(kNoNewVersionText, TMsgDlgType::Information, TMsgDlgButtons::Ok);
      return;
    case TUpdateVerdict::Failed:
      if (manual) ReportFailure();
      return;
  }
}

void TUpdateCheck::ReportFailure(const std::string& refusal) {
  host_.AskUser(refusal.empty() ? std::string(kUpdateCheckFailedText) : kUpdateAddressRefusedText + refusal + ".",
                TMsgDlgType::Error, TMsgDlgButtons::Ok);
}

void TUpdateCheck::Shutdown() {
  ready_ = false;
  EndTransfer();
  phase_ = TPhase::Idle;
  // The new serial drops any end report already posted.
  ++serial_;
}
