// TDownload: display name, install target, declared size and its text, status text, and the
// service error read from a failed download's file.
#include "app/Download.h"

#include <gtest/gtest.h>

#include "Fakes.h"

namespace {

// Builds an item with a given Info, Flags and SubPath, on a fixed URL and destination.
TDownload Item(const std::string& info, int32_t flags = 0, const std::string& subPath = "") {
  TDownload item("http://x/f", "C:\\f.bin", info);
  item.Flags = flags;
  item.SubPath = subPath;
  return item;
}

TEST(Download, CreateSetsTheThreeTextsAndLeavesTheRestEmpty) {
  TDownload item("http://x/f", "C:\\f.bin", "a|b|c|0|1|0");
  EXPECT_EQ(item.URL, "http://x/f");
  EXPECT_EQ(item.Destination, "C:\\f.bin");
  EXPECT_EQ(item.Info, "a|b|c|0|1|0");
  EXPECT_EQ(item.Status, dsQueued);
  EXPECT_EQ(item.Client, 0);
  EXPECT_EQ(item.Flags, 0);
  EXPECT_EQ(item.TransferId, 0);
  EXPECT_TRUE(item.SubPath.empty());
  EXPECT_TRUE(item.VeskPath.empty());
  EXPECT_TRUE(item.Error.empty());
}

TEST(Download, DisplayName) {
  struct Case {
    std::string info;
    int32_t flags;
    std::string name;
  };
  // Info fields are separated by '|': the first two are folders and the third is the name, which
  // ends at a ';'. With dfShowFolders, empty folders are left out rather than shown as a doubled
  // backslash.
  const Case cases[] = {
      {"F0|F1|Name|0|1|0", 0, "Name"},
      {"F0|F1|Name|0|1|0", dfShowFolders, "F0\\F1\\Name"},
      {"||Name|0|1|0", dfShowFolders, "Name"},
      {"|F1|Name|0|1|0", dfShowFolders, "F1\\Name"},
      {"F0||Name|0|1|0", dfShowFolders, "F0\\Name"},
      {"F0|F1|Name;ignored|x", dfShowFolders, "F0\\F1\\Name"},
      {"", dfShowFolders, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Item(c.info, c.flags).GetDisplayName(), c.name) << c.info << " " << c.flags;
}

TEST(Download, InstallTarget) {
  struct Case {
    std::string subPath;
    int32_t flags;
    std::string info;
    std::string target;
  };
  // Without a SubPath there is no target, whatever the flags. A trailing backslash is added to
  // SubPath only when it is missing. With dfInstallIntoFolders, each non-empty folder is added
  // followed by a backslash.
  const Case cases[] = {
      {"", 0, "F0|F1|N|0|1|0", ""},
      {"", dfInstallIntoFolders, "F0|F1|N|0|1|0", ""},
      {"Plugins", 0, "F0|F1|N|0|1|0", "Plugins\\"},
      {"Plugins\\", 0, "F0|F1|N|0|1|0", "Plugins\\"},
      {"Plugins", dfInstallIntoFolders, "F0|F1|N|0|1|0", "Plugins\\F0\\F1\\"},
      {"Plugins", dfInstallIntoFolders, "|F1|N|0|1|0", "Plugins\\F1\\"},
      {"Plugins", dfInstallIntoFolders, "||N|0|1|0", "Plugins\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Item(c.info, c.flags, c.subPath).GetInstallTarget(), c.target) << c.subPath << " " << c.flags;
}

TEST(Download, DeclaredSizeAndItsText) {
  struct Case {
    std::string info;
    int32_t size;
    std::string text;
  };
  // The fifth Info field is the size in kilobytes, and GetSize gives it in bytes. For example,
  // 1536 × 1024 = 1572864, shown as "1.5 MB". An empty, non-numeric or -1 field gives 0, with no
  // unit after "0.0 ". Other negative values are multiplied through.
  const Case cases[] = {
      {"||N|0|2048|0", 2097152, "2.0 MB"},
      {"||N|0|1536|0", 1572864, "1.5 MB"},
      {"||N|0|1|0", 1024, "1.0 KB"},
      {"||N|0|0|0", 1024, "1.0 KB"},  // a literal 0 reads as 1 kilobyte
      {"||N|0||0", 0, "0.0 "},
      {"||N|0|x|0", 0, "0.0 "},
      {"||N|0|-1|0", 0, "0.0 "},
      {"||N|0|-5|0", -5120, "-5120.0 "},
      // 2 GiB no longer fits the bar's signed 32 bits; the text is computed in 64 bits.
      {"||N|0|2097152|0", INT32_MIN, "2.0 GB"},
  };
  for (const Case& c : cases) {
    TDownload item = Item(c.info);
    EXPECT_EQ(item.GetSize(), c.size) << c.info;
    EXPECT_EQ(item.GetSizeText(), c.text) << c.info;
  }
}

TEST(Download, StatusText) {
  const std::pair<uint8_t, std::string> cases[] = {
      {dsQueued, ""}, {dsActive, ""}, {dsError, "error"}, {dsCancelled, "cancelled"}, {dsFinished, "finished"}, {9, ""}};
  for (const auto& [status, text] : cases) {
    TDownload item = Item("||N|0|1|0");
    item.Status = status;
    EXPECT_EQ(item.GetStatusText(), text) << int(status);
  }
}

TEST(Download, ServerErrorFromTheDownloadedFile) {
  struct Case {
    const char* name;
    bool exists;
    bool readable;
    std::string content;
    std::string error;
    int32_t code;
  };
  // ReadServerError reads only the first line of the file at Destination. It returns the ERRCODE
  // value and puts "ERROR: " before ERRMSG, with '+' read as a blank. A missing, empty, unreadable
  // or non-reply file gives code 0 and the general text.
  const Case cases[] = {
      {"no file", false, true, "", "ERROR: Something went wrong", 0},
      {"empty file", true, true, "", "ERROR: Something went wrong", 0},
      {"unreadable", true, false, "ERRCODE=404&ERRMSG=x", "ERROR: Something went wrong", 0},
      {"reply", true, true, "ERRCODE=404&ERRMSG=File+not+found\r\nmore", "ERROR: File not found", 404},
      {"unavailable", true, true, "ERRCODE=503&ERRMSG=Busy", "ERROR: Busy", 503},
      // A reply without a message keeps the general text rather than an empty one.
      {"code only", true, true, "ERRCODE=503", "ERROR: Something went wrong", 503},
      {"no reply", true, true, "<html>", "ERROR: Something went wrong", 0},
  };
  for (const Case& c : cases) {
    TFakeFiles files;
    TDownload item = Item("||N|0|1|0");
    if (c.exists) files.files[item.Destination] = c.content;
    if (!c.readable) files.unreadable.insert(item.Destination);
    EXPECT_EQ(item.ReadServerError(files), c.code) << c.name;
    EXPECT_EQ(item.Error, c.error) << c.name;
  }
}

}  // namespace
