/*
 * Opening a test context on an empty server must yield eighteen tables.
 */
#include "store/DataModule.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

TEST(Bootstrap, EmptyServerCreatesDatabaseAndAllTables)
{
    TestContext t(QStringLiteral("boot"));
    t.open();
    EXPECT_EQ(t.ctx.data->tableNames().size(), 18);
}
