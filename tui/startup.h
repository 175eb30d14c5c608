#pragma once
// The toolkit's start-up. It stands above the pieces it starts (the screen
// writers, the clock line and the key reader), which know nothing of it.

namespace tui {

// Once, when the program starts, before anything is drawn.
void InitToolkit();

}  // namespace tui
