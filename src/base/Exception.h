// Exception: the base of the errors the program raises and reports with their message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// The message for a system call that failed: "<Call> failed with error code <Code>".
inline std::string CallFailedMessage(const std::string& call, uint32_t code) {
  return call + " failed with error code " + std::to_string(code);
}
