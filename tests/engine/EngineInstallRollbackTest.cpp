// The real engine library installing over an earlier install and failing midway: a file in use,
// a damaged entry found while inflating, a stop. The target stays byte for byte as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineDllFixture.h"
#include "FileTree.h"
#include "ZipBuilder.h"
#include "base/KernelHandles.h"

namespace {

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool WriteBytes(const std::string& path, const std::string& bytes) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Overwrites 64 bytes in the middle of the stored data of entry name (its first occurrence is
// in its local header).
void DamageEntry(std::string& zip, const std::string& name) {
  const size_t at = zip.find(name);
  ASSERT_NE(at, std::string::npos);
  const auto* p = reinterpret_cast<const unsigned char*>(zip.data()) + at - 30;
  const size_t compressed = p[18] | (p[19] << 8) | (p[20] << 16) | (static_cast<size_t>(p[21]) << 24);
  const size_t extra = p[28] | (p[29] << 8);
  ASSERT_GT(compressed, 200u);
  zip.replace(at + name.size() + extra + compressed / 2, 64, std::string(64, '\xFF'));
}

enum class TMidway { FileInUse, DamagedEntry, Stop };

class EngineInstallRollback : public EngineDll {
protected:
  // The earlier install below target_: what each case's package replaces, and a file of the
  // user's own that no package names.
  void SetUp() override {
    EngineDll::SetUp();
    if (HasFatalFailure()) return;
    target_ = folder_ + "app\\";
    EngineSetInstallPath(engine_, folder_);
  }

  void MakeEarlierInstall() {
    for (const std::string& folder : {target_, target_ + "data\\"})
      ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    ASSERT_TRUE(WriteBytes(target_ + "readme.txt", "earlier readme\r\n"));
    ASSERT_TRUE(WriteBytes(target_ + "data\\pattern.bin", "earlier data"));
    ASSERT_TRUE(WriteBytes(target_ + "data\\notes.txt", "the user's own notes"));
  }

  std::string target_;
};

TEST_F(EngineInstallRollback, AFailureMidwayLeavesTheEarlierInstallAsItWas) {
  // The entries in archive order: readme.txt is moved into place (and the new folder made)
  // before data/pattern.bin fails, so each case undoes real work.
  const struct {
    const char* name;
    TMidway midway;
    size_t size;  // of data/pattern.bin
    int32_t end;
    const char* why;  // part of the text command 14 gives; nullptr: none is kept (a stop)
  } cases[] = {
      {"a file in use", TMidway::FileInUse, 200000, 0, "Cannot replace {target}data\\pattern.bin: "},
      {"a damaged entry found while inflating", TMidway::DamagedEntry, 200000, 0,
       "Cannot unpack the package entry \"data\\pattern.bin\": "},
      // Large enough that the stop at the first progress comes long before the end.
      {"a stop", TMidway::Stop, 64u << 20, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeEarlierInstall();
    // Zeros for the large entry: small to keep, quick to make.
    const std::string data = c.midway == TMidway::Stop ? std::string(c.size, '\0') : Pattern(c.size);
    std::string zip = BuildZip(
        {{"readme.txt", "new readme\r\n", 8}, {"added/new.txt", "a file of a new folder", 8}, {"data/pattern.bin", data, 8}});
    if (c.midway == TMidway::DamagedEntry) DamageEntry(zip, "data/pattern.bin");
    const std::string package = folder_ + "package.zip";
    ASSERT_TRUE(WriteBytes(package, zip));
    const auto before = TreeSnapshot(Widened(target_));

    // Readable, but it cannot be moved over: open without share-delete and share-write.
    UniqueFile inUse(c.midway == TMidway::FileInUse
                         ? CreateFileA((target_ + "data\\pattern.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr)
                         : INVALID_HANDLE_VALUE);
    ASSERT_EQ(inUse.Valid(), c.midway == TMidway::FileInUse);
    int32_t stoppedId = 0;
    if (c.midway == TMidway::Stop) {
      DuringCallback = [&](int32_t event, int32_t) {
        if (event == kEventInstallProgress && !stoppedId) {
          stoppedId = Records.back().P;
          Command(kEngineStop, 0, stoppedId, 0);
        }
      };
    }
    EXPECT_EQ(InstallToEnd("app", package), c.end);
    DuringCallback = nullptr;
    if (c.midway == TMidway::Stop) {
      EXPECT_GT(stoppedId, 0) << "no progress came before the end";
    }
    inUse.Reset();

    if (c.why) {
      std::string why = c.why;
      if (const size_t at = why.find("{target}"); at != std::string::npos) why.replace(at, 8, target_);
      EXPECT_NE(EngineGetInstallError(engine_).find(why), std::string::npos) << EngineGetInstallError(engine_);
    }
    // No staged file, backup or new folder is left, and every earlier file holds its bytes.
    EXPECT_EQ(TreeSnapshot(Widened(target_)), before);
    std::string readme;
    ASSERT_TRUE(ReadWholeFile(target_ + "readme.txt", readme));
    EXPECT_EQ(readme, "earlier readme\r\n");
    RemoveTree(target_);
    ASSERT_FALSE(Exists(target_));
  }
}

TEST_F(EngineInstallRollback, AFailureMidwayInANewTargetRemovesTheFoldersItMade) {
  // The target and its parent do not exist yet: both go again.
  std::string zip = BuildZip({{"readme.txt", "new readme\r\n", 8}, {"data/pattern.bin", Pattern(200000), 8}});
  DamageEntry(zip, "data/pattern.bin");
  ASSERT_TRUE(WriteBytes(folder_ + "package.zip", zip));
  Records.clear();
  const int32_t id = Install("new\\app", folder_ + "package.zip");
  ASSERT_GT(id, 0);
  Pump([] { return HasEvent(kEventInstallEnd); }, 20000);
  ASSERT_FALSE(Records.empty());
  EXPECT_EQ(Records.back().Value, 0);
  EXPECT_NE(EngineGetInstallError(engine_).find("Cannot unpack the package entry \"data\\pattern.bin\": "),
            std::string::npos)
      << EngineGetInstallError(engine_);
  EXPECT_FALSE(Exists(folder_ + "new"));
}

TEST_F(EngineInstallRollback, ASuccessfulInstallReplacesFilesAndLeavesNoWorkingFile) {
  MakeEarlierInstall();
  ASSERT_TRUE(WriteBytes(folder_ + "package.zip", BuildZip({{"readme.txt", "new readme\r\n", 8},
                                                            {"added/new.txt", "a file of a new folder", 0},
                                                            {"data/pattern.bin", Pattern(200000), 8}})));
  EXPECT_EQ(InstallToEnd("app", folder_ + "package.zip"), 1) << EngineGetInstallError(engine_);
  const std::map<std::string, std::string> expected = {
      {"added\\", "<folder>"},
      {"added\\new.txt", FileDigest("a file of a new folder")},
      {"data\\", "<folder>"},
      {"data\\notes.txt", FileDigest("the user's own notes")},
      {"data\\pattern.bin", FileDigest(Pattern(200000))},
      {"readme.txt", FileDigest("new readme\r\n")},
  };
  EXPECT_EQ(TreeSnapshot(Widened(target_)), expected);
}

}  // namespace
