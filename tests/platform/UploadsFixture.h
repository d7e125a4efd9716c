// The pharmacy of tests/fixtures/goods_documents.sql with the platform simulator, an open
// sign-in and, when asked, stock uploading opened before its documents.
#pragma once

#include "platform/PlatformFixture.h"
#include "stores/StockUploadStore.h"

#include <nlohmann/json.hpp>

namespace htsys::test {

class UploadsTest : public PlatformTest
{
protected:
    void SetUp() override
    {
        fixtures << "goods_documents.sql";
        PlatformTest::SetUp();
        ctx().UserInfo.user_name = "张三";
        openSignIn();
    }
    void openUnit(const QString &openedAt = "2024-05-31 00:00:00", int state = 1, qint64 pdid = 0)
    {
        db::Query q(main());
        if (!StockUploadStore::tableExists()) {
            ASSERT_EQ(StockUploadStore::createTable(q), 0);
        }
        ASSERT_TRUE(database->run(
            QString("delete from yb_jxcgl; insert into yb_jxcgl(hoscode,hosname,cshsj,cshzt,"
                    "cshpddh,orgid,uid,pdid) values('%1','诊所','%2',%3,'',1,1,%4)")
                .arg(InstitutionCode, openedAt)
                .arg(state)
                .arg(pdid)));
    }
    // A member of each line the platform took of a transaction, in order.
    QStringList taken(const char *infno, const char *name = "fixmedins_hilist_id") const
    {
        QStringList out;
        for (const auto &line : sim.goodsLines(infno))
            out << QString::fromStdString(line.value(name, std::string("<absent>")));
        return out;
    }
};

} // namespace htsys::test
