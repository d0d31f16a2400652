#pragma once
// The system beep. A front-end installs a handler (the Qt front-end rings the
// desktop's bell); without one the BEL character goes to stderr, but only
// when stderr is a terminal, so logs and pipes stay clean.
#include <functional>

namespace hlc::platform {

using BeepHandler = std::function<void()>;

// Installs the handler; an empty one restores the default. Safe from any
// thread.
void setBeepHandler(BeepHandler handler);

// Sounds one beep. Safe from any thread; the handler runs on the calling
// thread.
void beep();

}  // namespace hlc::platform
