#pragma once
// file-door-file: a tool's own writer, marked below its "#pragma once"
inline void Write(const char* p) {
    ::unlink(p);
}
