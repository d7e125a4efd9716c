// A source of the database layer that reaches up into the module context. It must not
// compile: tools/check-layers builds it and expects the context's header to be missing,
// while the database layer's own header is found.
#include "Idb.h"
#include "ModuleContext.h"
