// Hooks run at module load and reset, so services of any layer (the local store,
// the transport, the wait form) take part without the layers below knowing them.
#pragma once

namespace htsys {

using ModuleHook = void (*)();
// Registers a pair; onLoad runs at once when the module has already loaded.
void addModuleLoadHook(ModuleHook onLoad, ModuleHook onReset = nullptr);

// Runs every onLoad in registration order (the module's start-up).
void runModuleLoadHooks();
// Runs every onReset in reverse order and marks the module as not loaded.
void runModuleResetHooks();

} // namespace htsys
