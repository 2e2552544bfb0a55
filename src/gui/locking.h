#pragma once

namespace tolvane {

// Who asks for a lock: the user (the lock buttons), or the program by itself
// (the screen locked, the computer going to sleep, time without use).
enum class LockTrigger { ByHand, Automatic };

// What a window that holds work in progress answers to a lock: lock now, not
// at all (the user chose to keep working), or once its work has ended, when
// it says so itself.
enum class LockReadiness { Ready, Refused, Later };

}  // namespace tolvane
