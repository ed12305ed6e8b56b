#pragma once
// The design's dialogs are global instances, each made once and kept until the program ends,
// so that their controls keep their state between showings. Each is made when it is first
// needed rather than all at start: a run shows few of them, and each costs start-up time and
// memory that would otherwise lie unused under the live windows.

#include <utility>

namespace dialogs {

// The instance in `global`, made from `args` if there is none yet.
template <typename Form, typename... Args> Form& MadeAtFirstUse(Form*& global, Args&&... args) {
    if (!global) {
        global = new Form(std::forward<Args>(args)...);
    }
    return *global;
}

} // namespace dialogs
