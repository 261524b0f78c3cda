/*
 * Keeps the closers and the end handler in function-local statics. EndProgram records the code for
 * EndingCode, runs the closers newest first, then passes the code to the handler if one is set, or
 * flushes every C stream and exits.
 */
#include "platform/EndProgram.h"

#include <QCoreApplication>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {
std::vector<std::function<void()>>& Closers() {
    static std::vector<std::function<void()>> closers;
    return closers;
}
EndHandler& Handler() {
    static EndHandler handler;
    return handler;
}
int gEndingCode = 0;
}  // namespace

int EndingCode() {
    return gEndingCode;
}

void OnEndProgram(std::function<void()> closer) {
    Closers().push_back(std::move(closer));
}
void ClearEndClosers() {
    Closers().clear();
}
void SetEndHandler(EndHandler handler) {
    Handler() = std::move(handler);
}

void EndProgram(int code) {
    gEndingCode = code;
    // A copy, so a closer that adds or clears closers does not change the loop it runs in.
    auto closers = Closers();
    for (auto it = closers.rbegin(); it != closers.rend(); ++it)
        (*it)();
    if (Handler()) {
        Handler()(code);
        return;
    }
    std::fflush(nullptr);
    std::exit(code);
}

}  // namespace platform
