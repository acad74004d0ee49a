// veskinstaller: installs the manager's update package and starts the new program.
//
//   veskinstaller "<package>" [-invisible] -startfile "<file name>" [-wait <ms>] -veskpath "<folder>"
//                 [-timeout <ms>]
//
// 1. Reads the command line (see InstallerCommandLine.h) and opens the package (a ZIP archive)
//    with every entry checked: nothing is written when any entry would land outside -veskpath.
//    The program file is the package's -startfile entry three folders below -veskpath, so the
//    program folder is the one the manager runs from.
// 2. Sleeps -wait milliseconds, then waits until no process runs that program file, at most
//    -timeout milliseconds (default 30000).
// 3. Installs the package below -veskpath as one step that is undone on failure
//    (PackageInstall.h, shared with the engine). The installer's own running file is never replaced.
// 4. Starts the program file in its folder with CreateProcess.
// Every step and error goes to "veskinstaller.log" (UTF-8) beside the package. Without -invisible
// an error is also shown in a message box; with it nothing is shown. The command line is read in
// the ANSI code page, as the manager writes it; every path is then UTF-16 and every file call a
// wide one, so entries install under their Unicode names.
//
// Exit codes:
//   0  installed and the program started
//   1  bad command line, or the target folder does not exist (nothing written but the log)
//   2  the package cannot be read, is damaged, or has an unsafe or clashing entry, or no program
//      file three folders deep (nothing written but the log)
//   3  the program still runs after the timeout (nothing written but the log)
//   4  installing failed and everything was put back; the previous program is started again
//   5  installed, but the program could not be started
//   6  installing failed and some previous file could not be put back (the log names it)
//   7  unexpected internal error
#include <windows.h>

#include <exception>
#include <string>
#include <utility>

#include "InstallPlan.h"
#include "InstallerCommandLine.h"
#include "InstallerLog.h"
#include "PackageInstall.h"
#include "ProgramWait.h"
#include "WideText.h"
#include "ZipExtract.h"
#include "base/KernelHandles.h"

namespace {

enum ExitCode : int {
  kExitInstalled = 0,
  kExitBadCommandLine = 1,
  kExitBadPackage = 2,
  kExitProgramRunning = 3,
  kExitInstallFailed = 4,
  kExitStartFailed = 5,
  kExitRestoreFailed = 6,
  kExitInternalError = 7,
};

constexpr wchar_t kLogName[] = L"veskinstaller.log";
constexpr wchar_t kTitle[] = L"Vesk installer";

class TInstaller {
public:
  explicit TInstaller(const std::string& commandLine) : commandLine_(commandLine) {}

  int Run();
  // Logs the error (UTF-8; unless logged says it is already in the log), shows it unless
  // invisible, and gives the exit code.
  int Report(int code, const std::string& message, bool logged = false);

private:
  bool StartProgram(const std::wstring& programPath, std::string& error);

  std::string commandLine_;
  bool invisible_ = false;
  TInstallerLog log_{L""};
};

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

std::wstring OwnFileName() {
  wchar_t name[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, name, ARRAYSIZE(name));
  return n == 0 || n >= ARRAYSIZE(name) ? std::wstring() : NormalizedPath(std::wstring(name, n));
}

int TInstaller::Report(int code, const std::string& message, bool logged) {
  if (!logged) log_.Write("ERROR: " + message);
  log_.Write("Exit code " + std::to_string(code));
  if (!invisible_) {
    std::wstring text;
    WideFromUtf8(message, text);
    MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  }
  return code;
}

bool TInstaller::StartProgram(const std::wstring& programPath, std::string& error) {
  std::wstring commandLine = L"\"" + programPath + L"\"";
  const std::wstring folder = FolderOf(programPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &process)) {
    error = "Cannot start " + Utf8FromWide(programPath) + ": " + SystemErrorText(GetLastError());
    return false;
  }
  UniqueKernelHandle processHandle(process.hProcess), threadHandle(process.hThread);
  log_.Write("Started " + Utf8FromWide(programPath) + " (process " + std::to_string(process.dwProcessId) + ")");
  return true;
}

int TInstaller::Run() {
  const std::vector<TCommandToken> tokens = SplitInstallerArguments(CommandLineArguments(commandLine_));
  for (const TCommandToken& token : tokens)
    if (!token.Quoted && lstrcmpiA(token.Text.c_str(), "-invisible") == 0) invisible_ = true;

  TInstallerOptions options;
  std::string error;
  const bool parsed = ParseInstallerArguments(tokens, options, error);
  // The manager writes the line in the ANSI code page.
  std::wstring packageFile, veskPath, startFile;
  const bool packageConverts = WideFromAnsi(options.PackageFile, packageFile);
  if (!packageFile.empty()) {
    packageFile = NormalizedPath(packageFile);
    log_ = TInstallerLog(FolderOf(packageFile) + kLogName);
  }
  log_.Write("veskinstaller started:" + Utf8FromAnsi(CommandLineArguments(commandLine_)));
  if (!parsed) return Report(kExitBadCommandLine, Utf8FromAnsi(error));
  std::string unconverted;
  if (!packageConverts)
    unconverted = "package file";
  else if (!WideFromAnsi(options.VeskPath, veskPath))
    unconverted = "-veskpath folder";
  else if (!WideFromAnsi(options.StartFile, startFile))
    unconverted = "-startfile name";
  if (!unconverted.empty())
    return Report(kExitBadCommandLine, "The " + unconverted + " holds bytes that the ANSI code page does not define.");

  DWORD attributes = GetFileAttributesW(veskPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return Report(kExitBadCommandLine, "The target folder " + Utf8FromWide(veskPath) + " does not exist.");
  std::wstring target = NormalizedPath(veskPath);
  if (target.empty() || target.back() != L'\\') target += L'\\';

  const std::string shownPackage = Utf8FromWide(packageFile);
  TZipFileSource package;
  if (!package.Open(packageFile))
    return Report(kExitBadPackage, "Cannot open the package " + shownPackage + ": " + SystemErrorText(GetLastError()));
  std::vector<TZipEntry> entries;
  std::string why;
  // Every entry name and the package as a whole are checked: nothing is written when an entry
  // would land outside the target, two entries are one file, or entries share data.
  if (ReadZipDirectory(package, entries, true, &why) != TZipResult::Ok)
    return Report(kExitBadPackage, "The package " + shownPackage + " is refused: " + why + ".");
  TInstallPlan plan;
  if (!MakeInstallPlan(entries, Utf8FromWide(startFile), plan, error)) return Report(kExitBadPackage, error);
  std::wstring programPath;
  if (!EntryWidePath(entries[plan.ProgramEntry], programPath, &why))
    return Report(kExitBadPackage, "The package " + shownPackage + " is refused: " + why + ".");
  programPath = target + programPath;
  log_.Write("Package " + shownPackage + ": " + std::to_string(entries.size()) + " entries for " +
             Utf8FromWide(target) + ", program " + Utf8FromWide(programPath));

  if (options.WaitMs) Sleep(options.WaitMs);
  std::string detail;
  TProgramWait waited = WaitForProgramToEnd(programPath, options.ExitTimeoutMs, log_, detail);
  if (waited == TProgramWait::TimedOut) return Report(kExitProgramRunning, detail);
  // Without a process list the install goes on: a file still in use cannot be replaced, which
  // fails the install and puts everything back.
  log_.Write(waited == TProgramWait::Ended ? detail : "Note: " + detail);

  const std::wstring ownFile = OwnFileName();
  TInstallCallbacks callbacks;
  callbacks.Log = [this](const std::string& line) { log_.Write(line); };
  callbacks.Keep = [&ownFile](const std::wstring& path) {
    return !ownFile.empty() && lstrcmpiW(NormalizedPath(path).c_str(), ownFile.c_str()) == 0;
  };
  TPackageInstall install(package, entries, target, std::move(callbacks));
  switch (install.Run()) {
    case TInstallResult::Installed:
      break;
    case TInstallResult::RestoreFailed:
      log_.Write("Some previous files could not be put back.");
      return Report(kExitRestoreFailed, install.Error() + "\nSome previous files could not be put back; see " +
                                            Utf8FromWide(log_.FileName()) + ".", true);
    case TInstallResult::Failed:
    case TInstallResult::Stopped: {  // nothing stops it; the outcome is the same
      // The manager has closed for the update: bring the previous version back.
      log_.Write("The previous version is kept.");
      std::string startError;
      if (GetFileAttributesW(programPath.c_str()) != INVALID_FILE_ATTRIBUTES && !StartProgram(programPath, startError))
        log_.Write("ERROR: " + startError);
      return Report(kExitInstallFailed, install.Error() + "\nThe previous version is kept.", true);
    }
  }

  if (!StartProgram(programPath, error)) return Report(kExitStartFailed, error);
  log_.Write("Exit code 0");
  return kExitInstalled;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const char* line = GetCommandLineA();
  TInstaller installer(line ? line : "");
  try {
    return installer.Run();
  } catch (const std::exception& e) {
    try {
      return installer.Report(kExitInternalError, std::string("Unexpected error: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
  return kExitInternalError;
}
