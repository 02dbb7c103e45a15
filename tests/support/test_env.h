#pragma once
// Shared test environment: every test process gets a private runtime folder
// and profile file so parallel tests never see each other's state.
#include <string>

namespace testenv {

// A fresh, empty temporary folder (removed at process exit); ends with '/'.
std::string makeTempDir(const std::string& tag = "t");
// The process-wide temporary root set up by the test main.
const std::string& root();
// This build's tag (tests/CMakeLists.txt): 8 hex digits that every
// temporary folder and PLC image of this build's tests carries.
const char* buildTag();
// The name of a PLC image a test names itself, "/corvane-plc-test-<tag>-
// <pid>-<rest>": unique per test process, and known as this build's.
std::string plcTestImageName(const std::string& rest);
// Sets the environment shared by every test process (called by the mains).
void setUp();
// The processor time (user + system, seconds) that the threads of process
// `pid` named `name` have used so far; -1 when no such thread exists.
double threadCpuSeconds(long pid, const std::string& name);

}  // namespace testenv
