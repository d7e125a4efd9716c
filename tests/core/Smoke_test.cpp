/*
 * Checks that a connected module can run a plain select through Idb and read the column back by
 * name.
 */
#include "support/ModuleFixture.h"
#include "core/Idb.h"

using namespace htsys;

class Smoke : public test::ModuleTest {};

TEST_F(Smoke, OpensTheDatabase)
{
    connectModule();
    db::Query q(main());
    ASSERT_EQ(Idb::instance().Open(q, "select 1 as one"), 0);
    EXPECT_EQ(q.field("ONE").asInteger(), 1);
}
