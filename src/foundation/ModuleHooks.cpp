/*
 * Registered load and reset pairs live in one list next to a loaded flag; loading runs them in
 * order, reset runs them in reverse, and a pair added after loading gets its onLoad at once.
 */
#include "ModuleHooks.h"

#include <vector>

namespace htsys {

namespace {
bool loaded = false;

struct Hooks
{
    ModuleHook onLoad;
    ModuleHook onReset;
};
std::vector<Hooks> &hooks()
{
    static std::vector<Hooks> h;
    return h;
}
} // namespace

void addModuleLoadHook(ModuleHook onLoad, ModuleHook onReset)
{
    hooks().push_back({onLoad, onReset});
    if (loaded && onLoad)
        onLoad();
}

void runModuleLoadHooks()
{
    loaded = true;
    for (const Hooks &h : hooks())
        if (h.onLoad)
            h.onLoad();
}

void runModuleResetHooks()
{
    for (auto it = hooks().rbegin(); it != hooks().rend(); ++it)
        if (it->onReset)
            it->onReset();
    loaded = false;
}

} // namespace htsys
