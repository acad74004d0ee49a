// The install step shared by the engine and the installer, driven directly: its working names
// never overwrite a file, and a rollback never deletes the only copy of a file, even for two
// entries that name one file or a file that cannot be put back.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileTree.h"
#include "PackageInstall.h"
#include "ZipBuilder.h"
#include "base/KernelHandles.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  if (!wide.empty()) wide.pop_back();
  return wide;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string Contents(const std::wstring& path) {
  std::string bytes;
  return ReadFileBytes(path, bytes) ? bytes : "<missing>";
}

// A file held as a running program or a loaded library is: readable, not replaceable.
UniqueFile HoldInUse(const std::wstring& path) {
  return UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

class PackageInstallTest : public testing::Test {
protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    static int counter = 0;
    target_ = std::wstring(temp) + L"vesk-package-install-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++counter) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(target_.c_str(), nullptr));
  }
  void TearDown() override { RemoveTree(target_); }

  // The package's entries, read from an archive of the given data under plain names and then
  // given the paths below the target that the test needs: the reader's own checks of names are
  // not what these tests are about.
  void MakePackage(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<TZipFile> zipFiles;
    for (size_t i = 0; i < files.size(); ++i) zipFiles.push_back({"f" + std::to_string(i), files[i].second, 8});
    source_ = std::make_unique<TZipMemorySource>(ZipSource(BuildZip(zipFiles)));
    std::string why;
    ASSERT_EQ(ReadZipDirectory(*source_, entries_, true, &why), TZipResult::Ok) << why;
    for (size_t i = 0; i < files.size(); ++i) entries_[i].RelativePath = files[i].first;
  }

  TInstallResult Run(std::function<void(const std::string&)> onLog = nullptr) {
    TInstallCallbacks callbacks;
    callbacks.Log = [this, onLog](const std::string& line) {
      log_ += line + "\n";
      if (onLog) onLog(line);
    };
    TPackageInstall install(*source_, entries_, target_, std::move(callbacks));
    const TInstallResult result = install.Run();
    error_ = install.Error();
    notRestored_ = install.NotRestored();
    return result;
  }

  // Every "kept as X" in the log names a file that is there.
  void ExpectNamedCopiesExist() {
    for (size_t at = log_.find("kept as "); at != std::string::npos; at = log_.find("kept as ", at + 1)) {
      const std::string name = log_.substr(at + 8, log_.find('\n', at) - at - 8);
      EXPECT_NE(Contents(Wide(name)), "<missing>") << "the log names a copy that is not there: " << name;
    }
  }

  std::wstring target_;
  std::unique_ptr<TZipMemorySource> source_;
  std::vector<TZipEntry> entries_;
  std::string log_, error_;
  std::vector<std::string> notRestored_;
};

TEST_F(PackageInstallTest, TwoEntriesForOneFileNeverCostTheEarlierCopy) {
  // "É.dll" and "é.dll" are one file on Windows (and under Wine). The install step finds the
  // second name leading to the file it has just put in place, by identity, and undoes the first:
  // the user's bytes come back. (The later file in use would fail it too, had it got that far.)
  ASSERT_TRUE(CreateDirectoryW((target_ + L"lib").c_str(), nullptr));
  const std::wstring lower = target_ + Wide("lib\\é.dll"), later = target_ + L"lib\\later.txt";
  ASSERT_TRUE(WriteBytes(lower, "ORIGINAL library v1"));
  ASSERT_TRUE(WriteBytes(later, "earlier later"));
  ASSERT_EQ(Contents(target_ + Wide("lib\\É.dll")), "ORIGINAL library v1") << "the names are not one file here";
  MakePackage({{"lib\\É.dll", "NEW upper"}, {"lib\\é.dll", "NEW lower"}, {"lib\\later.txt", "new later"}});
  const auto before = TreeSnapshot(target_);
  {
    UniqueFile inUse = HoldInUse(later);
    ASSERT_TRUE(inUse.Valid());
    EXPECT_EQ(Run(), TInstallResult::Failed) << log_;
  }
  EXPECT_NE(error_.find("its entries \"lib\\\u00C9.dll\" and \"lib\\\u00E9.dll\" are one file on this drive ("),
            std::string::npos)
      << error_;
  EXPECT_EQ(Contents(lower), "ORIGINAL library v1") << log_;
  EXPECT_EQ(Contents(later), "earlier later");
  // Nothing else is left; the name may come back in the other letter case.
  auto after = TreeSnapshot(target_);
  ASSERT_EQ(after.size(), before.size()) << log_;
  EXPECT_EQ(after.count("lib\\later.txt"), 1u);
  ExpectNamedCopiesExist();
}

TEST_F(PackageInstallTest, AFileThatCannotBePutBackKeepsItsCopyUnderTheNameTheLogGives) {
  const std::wstring first = target_ + L"first.txt", second = target_ + L"second.txt";
  ASSERT_TRUE(WriteBytes(first, "earlier first"));
  ASSERT_TRUE(WriteBytes(second, "earlier second"));
  MakePackage({{"first.txt", "new first"}, {"second.txt", "new second"}});
  UniqueFile secondInUse = HoldInUse(second), firstInUse;
  ASSERT_TRUE(secondInUse.Valid());
  // Once second.txt has failed, first.txt (already replaced) is taken into use before the undo.
  const TInstallResult result = Run([&](const std::string& line) {
    if (line.rfind("ERROR: Cannot replace ", 0) == 0) firstInUse = HoldInUse(first);
  });
  ASSERT_TRUE(firstInUse.Valid()) << log_;
  EXPECT_EQ(result, TInstallResult::RestoreFailed) << log_;
  firstInUse.Reset();
  secondInUse.Reset();

  const std::string backup = "first.txt" + std::string(kBackupSuffix);
  ASSERT_EQ(notRestored_.size(), 1u) << log_;
  std::string shown(target_.begin(), target_.end());
  EXPECT_EQ(notRestored_[0], shown + "first.txt; the previous copy is kept as " + shown + backup);
  EXPECT_EQ(Contents(target_ + Wide(backup)), "earlier first");
  EXPECT_EQ(Contents(first), "new first");
  EXPECT_EQ(Contents(second), "earlier second");
  EXPECT_NE(log_.find("ERROR: cannot put back " + shown + "first.txt: "), std::string::npos) << log_;
  ExpectNamedCopiesExist();
}

TEST_F(PackageInstallTest, WorkingNamesNeverReplaceAFile) {
  // A file of the user's under the first backup name, and an entry under the first staged name
  // of another: each working name moves on to a free one.
  const std::string staged = "a.txt" + std::string(kStagedSuffix), backup = "a.txt" + std::string(kBackupSuffix);
  ASSERT_TRUE(WriteBytes(target_ + L"a.txt", "earlier a"));
  ASSERT_TRUE(WriteBytes(target_ + Wide(backup), "the user's own file"));
  MakePackage({{staged, "an entry named like a staged file"}, {"a.txt", "new a"}});
  EXPECT_EQ(Run(), TInstallResult::Installed) << error_ << "\n" << log_;
  const std::map<std::string, std::string> expected = {
      {"a.txt", FileDigest("new a")},
      {backup, FileDigest("the user's own file")},
      {staged, FileDigest("an entry named like a staged file")},
  };
  EXPECT_EQ(TreeSnapshot(target_), expected);
}

}  // namespace
