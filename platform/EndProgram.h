#pragma once

#include <functional>

// Ends the program: runs the registered closers (files, port, socket), then exits.
// Tests install their own handler, which records the end instead of exiting; callers
// therefore return after calling it.
namespace platform {

void EndProgram(int code = 0);
// A closer that runs before the program ends (flushing a file, closing a link).
void OnEndProgram(std::function<void()> closer);
// The code the program ends with, while its closers run (0 before).
int EndingCode();
using EndHandler = std::function<void(int code)>;
void SetEndHandler(EndHandler handler);
void ClearEndClosers();

}  // namespace platform
