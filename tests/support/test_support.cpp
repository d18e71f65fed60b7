/*
 * Prepares the simulated PC for a test, gives it files and reads back what it shows. StartPc
 * removes the handlers, restarts the machine and then resets the program's globals, which would
 * otherwise carry over from one test to the next in the same process. TempDrive makes a host
 * folder the drive root and the current directory, and undoes both when it goes. RunProgram only
 * sets the command tail and the keys, so it works on the machine as the last StartPc and the test
 * left it.
 */
#include "test_support.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/run_error.h"
#include "driver/console.h"
#include "driver/startup.h"
#include "screen/adapter.h"
#include "screen/keyboard_guards.h"
#include "screen/text_screen.h"
#include "viewer/find_text.h"

void StartPc(int adapterCode) {
  RemoveCriticalErrorHandler();
  RemoveBreakGuards();
  testpc::Start(adapterCode);
  g_runError = 0;
  g_rememberedAdapter = 0;
  g_consoleColumn = 0;
  g_options = DisplayOptions{};
  // Without this the target chosen by the first PrintAt would also serve the next machine,
  // whatever its adapter.
  g_printAtTargetDecided = false;
  g_printAtTarget = {};
  g_lastFind = {};
}

void PcTest::TearDown() {
  RemoveCriticalErrorHandler();
  RemoveBreakGuards();
}

TempDrive::TempDrive() {
  char pattern[] = "/tmp/skim-test-XXXXXX";
  root_ = mkdtemp(pattern);
  char cwd[4096];
  oldCwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  testpc::SetDriveRoot(root_);
  if (chdir(root_.c_str()) != 0) std::abort();
}

TempDrive::~TempDrive() {
  // The process leaves the folder before it is deleted.
  if (chdir(oldCwd_.c_str()) != 0) std::abort();
  testpc::SetDriveRoot("/");
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string TempDrive::Write(const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(root_) / relative;
  std::filesystem::create_directories(path.parent_path());
  // The unnamed stream closes at the end of the statement, so the bytes are in the file before the
  // path is returned.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

void TempDrive::Folder(const std::string& relative) {
  std::filesystem::create_directories(std::filesystem::path(root_) / relative);
}

void TempDrive::Touch(const std::string& relative, int year, int month, int day, int hour,
                      int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  const timeval times[2] = {{t, 0}, {t, 0}};
  utimes((std::filesystem::path(root_) / relative).c_str(), times);
}

std::string ScreenRow(int row) {
  std::string out;
  for (int column = 0; column < 80; ++column) {
    const uint8_t c = static_cast<uint8_t>(pc::Cell(row, column) & 0xFF);
    out += c == 0 ? ' ' : static_cast<char>(c);
  }
  return out;
}

uint8_t AttributeAt(int row, int column) {
  return static_cast<uint8_t>(pc::Cell(row, column) >> 8);
}

void RunProgram(const std::string& tail, const std::vector<testpc::ScriptedKey>& keys) {
  testpc::g_test.commandTail = tail;
  testpc::g_test.keys = keys;
  RunSkim();
}
