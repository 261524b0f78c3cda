#include "options/Held.h"

// A file member declared in the header and removed by its name here.
void Held::drop() {
    file_.remove();  // expect: qfile-member
}
