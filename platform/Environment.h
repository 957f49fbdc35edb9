#pragma once

namespace Platform {

// Settles process-environment details that the toolkit would otherwise
// complain about at start-up, before the application object exists.
//
// On Linux without a desktop session XDG_RUNTIME_DIR is often unset; Qt then
// falls back to a private folder in the temporary location and warns about it
// on every start. We create and name that same folder ourselves.
void PrepareProcessEnvironment();

// Keeps the C library's allocator from holding on to memory per thread.
//
// Each of the launcher's encrypted network managers runs its own thread, and
// glibc gives busy threads separate heaps ("arenas") that keep the buffers
// they freed. During a large update that retained memory grew with the size
// of the game; two shared arenas keep the peak flat at the same speed. An
// explicit MALLOC_ARENA_MAX in the environment wins. Does nothing where the
// allocator is not glibc's. Call before any thread is started.
void LimitAllocatorArenas();

} // namespace Platform
