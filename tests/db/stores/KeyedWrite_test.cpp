// UPDATE and DELETE statements of the stores keyed by a value that is empty, blank or NULL:
// refused with a message, and no row changes, where "where key=''" would change every row
// without a key.
#include "ExactDecimal.h"
#include "Query.h"
#include "stores/CentreSettlementStore.h"
#include "stores/ChronicFilingStore.h"
#include "stores/ClearingStore.h"
#include "stores/CodeDictionaryStore.h"
#include "stores/DataElementStore.h"
#include "stores/DrugDiseaseStore.h"
#include "stores/DrugMatchStore.h"
#include "stores/FaceStore.h"
#include "stores/KeyedWrite.h"
#include "stores/LabResultStore.h"
#include "stores/MedicalRecordStore.h"
#include "stores/PaymentPriceStore.h"
#include "stores/PhysiotherapyStore.h"
#include "stores/ProvincialReportStore.h"
#include "stores/ReconciliationStore.h"
#include "stores/SelfPayStore.h"
#include "stores/SettlementListStore.h"
#include "stores/SettlementStore.h"
#include "stores/SignInStore.h"
#include "support/ModuleFixture.h"

#include <functional>

using namespace htsys;

namespace {

// No fixture script is named; each test inserts the rows it needs.
class KeyedWriteTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        query = std::make_unique<db::Query>(main());
    }
    void TearDown() override
    {
        query.reset();
        ModuleTest::TearDown();
    }
    // The content of tables, to compare before and after.
    QString content(const QStringList &tables) const
    {
        QString all;
        for (const QString &table : tables) {
            QString out;
            EXPECT_TRUE(database->run(QStringLiteral("checksum table ") + table, &out))
                << table.toStdString();
            all += out;
        }
        return all;
    }
    // One refusal was shown, naming the key.
    void expectRefused(const char *key) const
    {
        const QStringList shown = dialogs->messages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.at(0).startsWith(QStringLiteral("关键字%1为空").arg(key)))
            << shown.at(0).toStdString();
    }

    std::unique_ptr<db::Query> query;
};

} // namespace

TEST(KeyMissing, EmptyBlankAndNullNameNoRow)
{
    // An invalid variant, a null string, a blank string and a null int all count as a missing key.
    // "Y1" and the number 0 are real keys.
    EXPECT_TRUE(stores::keyMissing(QVariant()));
    EXPECT_TRUE(stores::keyMissing(QVariant(QString())));
    EXPECT_TRUE(stores::keyMissing(QStringLiteral("  ")));
    EXPECT_TRUE(stores::keyMissing(QVariant(QMetaType::fromType<int>())));
    EXPECT_FALSE(stores::keyMissing(QStringLiteral("Y1")));
    EXPECT_FALSE(stores::keyMissing(0));
}

// "冲正本地数据" of a local row without a serial: every settlement and fee line without one,
// of any cycle, went with it.
TEST_F(KeyedWriteTest, LocalReversalOfARowWithoutSerialDeletesNothing)
{
    // YB_MZJS_NEW gets two rows without a serial, one '' and one NULL, plus Y3. KC22_NEW gets a ''
    // line and a Y3 line.
    ASSERT_TRUE(
        database->run("insert into YB_MZJS_NEW(YYLSH,YWZQH,ZXLSH,YLFZE) values('','C1','Z1',10),"
                      "(null,'C2','Z2',20),('Y3','C1','Z3',30);"
                      "insert into KC22_NEW(yylsh,je) values(''  ,1),('Y3',3);"));
    const QStringList tables{"YB_MZJS_NEW", "KC22_NEW"};
    const QString before = content(tables);
    dialogs->acceptMessages();
    // Null, empty and blank serials are each refused with -1 and one message naming yylsh.
    // Messages are cleared per pass, so each pass counts its own.
    for (const QString &serial : {QString(), QStringLiteral(""), QStringLiteral(" ")}) {
        dialogs->clear();
        dialogs->acceptMessages();
        EXPECT_EQ(db::CentreSettlementStore(*query).deleteLocal(serial), -1);
        expectRefused("yylsh");
    }
    EXPECT_EQ(content(tables), before);
    // A serial deletes its own rows only.
    EXPECT_EQ(db::CentreSettlementStore(*query).deleteLocal("Y3"), 0);
    EXPECT_EQ(database->scalar("select count(*) from YB_MZJS_NEW"), "2");
    EXPECT_EQ(database->scalar("select count(*) from KC22_NEW"), "1");
}

// The mark after an accepted 2601 of a cross-region row whose message id was missing: every
// settlement without a serial was flagged removed. Such a row's settlement is the one of its
// settlement id; a row with neither id flags nothing.
TEST_F(KeyedWriteTest, CentreReversalMarkWithoutMessageIdFlagsOnlyItsSettlement)
{
    // Rows: two without a serial (S1, S2), one with M3/S3, and one with neither id. Settlements S1
    // and S2 each have a qv_ybhead row.
    ASSERT_TRUE(database->run("insert into yb_mzjs_gjpt(yylsh,jslsh,czbz) values('','S1',0),"
                              "('','S2',0),('M3','S3',0),('','',0);"
                              "insert into qv_ybhead(billno,num) values('S1','N1'),('S2','N2');"));
    const QStringList tables{"yb_mzjs_gjpt", "qv_ybhead"};
    const QString before = content(tables);
    dialogs->acceptMessages();
    // A blank message id together with a blank settlement id is refused naming jslsh, and both
    // tables stay as they were.
    EXPECT_EQ(db::ReconciliationStore(*query).markReversedAtCentre("", " "), -1);
    expectRefused("jslsh");
    EXPECT_EQ(content(tables), before);

    dialogs->clear();
    // A blank message id with S1 flags only S1's row with czbz=-1 and extends S1's num from N1 to
    // N1AAAA. S2 stays untouched.
    EXPECT_EQ(db::ReconciliationStore(*query).markReversedAtCentre(" ", "S1"), 0);
    EXPECT_TRUE(dialogs->messages().isEmpty());
    EXPECT_EQ(database->column("select jslsh from yb_mzjs_gjpt where czbz=-1"), QStringList{"S1"});
    EXPECT_EQ(database->column("select concat(billno,':',num) from qv_ybhead order by billno"),
              (QStringList{"S1:N1AAAA", "S2:N2"}));
}

// The other keyed statements: each has a row without a key that an empty key would change.
TEST_F(KeyedWriteTest, EveryStoreRefusesAnEmptyKey)
{
    // Each table gets one row with an empty key and one with a real key, so a statement keyed on
    // '' would change the first row.
    ASSERT_TRUE(database->run(
        "insert into yb_mtbba(psn_no,trt_dcla_detl_sn) values('P1',''),('P2','T2');"
        "insert into yb_clr_appy(clr_appy_evt_id,clr_type) values('','11'),('E2','11');"
        "insert into yb_dmzdhz(dmlb,dmmc) values('','无类别'),('K2','类别2');"
        "insert into yb_dmzd_new(dmlb,dmsb,dmmc) values('','1','甲'),('0130','','乙'),"
        "('0130','X1','丙');"
        "insert into YB_MATECODE(gid,ybcode) values('','C0'),('G2','C2');"
        "insert into yb_mzjs_gjpt(yylsh,jslsh,czbz,tfbz) values('','',0,'0'),('Y2','S2',0,'0');"
        "insert into yb_jsqd(setl_id,stas_type) values('','0'),('S2','0');"
        "insert into yb_qdjl_new(xtsb,czgh,ywzq,zzbz) values(1,'','Q1',0),(1,'001','Q2',0);"
        "insert into YB_ZFXZ(发票号,上传标志) values('',null),('FP2',null);"
        "insert into yb_ka03_qd(binglihao,rq,qdsj) values('',date_format(now(),'%Y-%m-%d'),"
        "now()),('B2',date_format(now(),'%Y-%m-%d'),now());"
        "insert into out_jcbgd(jiuzhenid,mxxh,scflag) values('','1',0),('V2','1',0);"
        "insert into yb_dzbl_sc(mdtrt_sn,empid,status) values('',1,0),('V2',1,0);"
        "insert into tr_matecode(gid,ybcode,quoteprice) values(901,'',1),(902,'C2',2);"
        "insert into yb_face(rq,typeid,userno,zt,uid,faceseq2) values("
        "date_format(now(),'%Y-%m-%d'),0,'',1,1,null);"));
    // A case holds a label, the key name its refusal must carry, the tables to checksum, and the
    // call, which passes an empty or blank key.
    struct Case
    {
        const char *what, *key;
        QStringList tables;
        std::function<int(db::Query &)> run;
    };
    const QList<Case> cases = {
        {"备案删除",
         "serial",
         {"yb_mtbba"},
         [](db::Query &q) {
             return stores::deleteFiling(q, "");
         }},
        {"清算申请删除",
         "id",
         {"yb_clr_appy"},
         [](db::Query &q) {
             return db::ClearingStore(q).deleteApplication(" ");
         }},
        {"代码类别改名",
         "dmlb",
         {"yb_dmzdhz"},
         [](db::Query &q) {
             return stores::renameCategory(q, "", "新名");
         }},
        {"代码类别删除",
         "dmlb",
         {"yb_dmzdhz", "yb_dmzd_new"},
         [](db::Query &q) {
             return stores::deleteCategory(q, "");
         }},
        {"对照删除",
         "gid",
         {"YB_MATECODE"},
         [](db::Query &q) {
             // The 2 is the MySQL kind, as in the other stores taking a kind.
             return db::DrugMatchStore(q, 2).deleteMatch("");
         }},
        {"退费标记",
         "revoked",
         {"yb_mzjs_gjpt"},
         [](db::Query &q) {
             return db::SettlementStore(q).markRefundedBySerial("", "R9");
         }},
        {"按结算号退费标记",
         "jslsh",
         {"yb_mzjs_gjpt"},
         [](db::Query &q) {
             return db::SettlementStore(q).markRefundedBySettlementId("", "J9");
         }},
        {"对账剔除",
         "setl",
         {"yb_mzjs_gjpt"},
         [](db::Query &q) {
             return db::ReconciliationStore(q).setRemoved("", true);
         }},
        {"结算清单状态",
         "setl_id",
         {"yb_jsqd"},
         [](db::Query &q) {
             return db::SettlementListStore(q).markStateChanged("");
         }},
        {"签退全部",
         "czgh",
         {"yb_qdjl_new"},
         [](db::Query &q) {
             // closed receives what closeAllOpen signs out; with the empty czgh it is refused
             // before that.
             QStringList closed;
             return db::SignInStore(q).closeAllOpen("", closed);
         }},
        {"签退",
         "czgh",
         {"yb_qdjl_new"},
         [](db::Query &q) {
             // The empty czgh is enough for a refusal, even though the cycle Q1 and a time are
             // given.
             return db::SignInStore(q).close("", "Q1", "2025-01-01 00:00:00");
         }},
        {"自费上传标记",
         "invoice",
         {"YB_ZFXZ"},
         [](db::Query &q) {
             return db::SelfPayStore(q).markUploaded("");
         }},
        {"理疗签退",
         "case",
         {"yb_ka03_qd"},
         [](db::Query &q) {
             return stores::signOut(q, "");
         }},
        {"检查报告上传标记",
         "visit",
         {"out_jcbgd"},
         [](db::Query &q) {
             return db::ProvincialReportStore(q).markExaminationSent("", "1");
         }},
        {"电子病历上传标记",
         "visit",
         {"yb_dzbl_sc"},
         [](db::Query &q) {
             return stores::markMedicalRecordUploaded(q, "", 7);
         }},
        {"支付标准价格",
         "code",
         {"tr_matecode"},
         [](db::Query &q) {
             // The price of 999 cents is never written, because the empty code is refused first.
             return stores::setPriceOfCode(q, "", Decimal::fromCents(999));
         }},
        {"检验参考上限",
         "code",
         {"yb_dmzd_new"},
         [](db::Query &q) {
             return db::LabResultStore(q, 2).setLimit("", true, "9");
         }},
        {"人脸签退",
         "identity",
         {"yb_face"},
         [](db::Query &q) {
             // Only the identity is empty here; the other arguments are ordinary values.
             return db::FaceStore(q).signOut(0, "", "F1", 1);
         }},
    };
    // Per case: checksum the tables, clear messages, expect -1 and one refusal naming the key,
    // then compare checksums.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = content(c.tables);
        dialogs->clear();
        dialogs->acceptMessages();
        EXPECT_EQ(c.run(*query), -1);
        expectRefused(c.key);
        EXPECT_EQ(content(c.tables), before);
    }
}

// A key whose further part the host's data holds blank: the identifying part names the rows
// and the blank part still binds, so the statement changes its own row only; an empty
// identifying part is still refused with nothing changed.
TEST_F(KeyedWriteTest, ABlankFurtherPartChangesOnlyItsOwnRow)
{
    struct Case
    {
        const char *what;
        const char *table;
        // rows is an SQL expression that renders one row. The query built below sorts its results
        // and joins them with spaces.
        const char *rows; // the table's rows as "key/part:flag", sorted
        std::function<int(db::Query &)> run;
        const char *after;   // the rows afterwards; empty: refused
        const char *refused; // the key the refusal names
    };
    // Deleting the empty value of {过敏史} removes only that row, leaving {体检}/ and {过敏史}/头孢; a blank
    // name is refused naming "name". Removing X0101's empty disease keeps X0101/A01 and X0202/; an
    // empty code is refused naming "prefix".
    const QList<Case> cases = {
        {"数据域值删除", "dict_erm", "concat(GJZ,'/',note)",
         [](db::Query &q) { return db::DataElementStore(q).deleteValue("{过敏史}", ""); },
         "{体检}/ {过敏史}/头孢", nullptr},
        {"数据域值删除（无名称）", "dict_erm", "concat(GJZ,'/',note)",
         [](db::Query &q) { return db::DataElementStore(q).deleteValue(" ", ""); }, nullptr,
         "name"},
        {"其他疾病删除", "yb_jb_ext", "concat(ybcode,'/',aka120)",
         [](db::Query &q) { return stores::removeFurtherDisease(q, "X0101", ""); },
         "X0101/A01 X0202/", nullptr},
        {"其他疾病删除（无代码）", "yb_jb_ext", "concat(ybcode,'/',aka120)",
         [](db::Query &q) { return stores::removeFurtherDisease(q, "", ""); }, nullptr, "prefix"},
        {"检验明细上传标记", "out_jymx", "concat(jiuzhenid,'/',mxxh,'/',jylsh,':',scflag)",
         [](db::Query &q) {
             // Only V1/N1 with an empty jylsh is flagged 1. V1/N1/2, V1/N2 and V2/N1 all stay 0,
             // even though V2/N1 also has an empty jylsh.
             return db::ProvincialReportStore(q).markLaboratoryLineSent({"V1", "N1", ""});
         },
         "V1/N1/2:0 V1/N1/:1 V1/N2/:0 V2/N1/:0", nullptr},
        {"检验明细上传标记（无就诊号）", "out_jymx",
         "concat(jiuzhenid,'/',mxxh,'/',jylsh,':',scflag)",
         [](db::Query &q) {
             // An empty visit is refused naming "visit", even though mxxh is N1.
             return db::ProvincialReportStore(q).markLaboratoryLineSent({"", "N1", ""});
         },
         nullptr, "visit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All three tables are reseeded on every pass, so each case starts from the same rows.
        ASSERT_TRUE(database->run(
            "delete from dict_erm; delete from yb_jb_ext; delete from out_jymx;"
            "insert into dict_erm(GJZ,note) values('{过敏史}',''),('{过敏史}','头孢'),"
            "('{体检}','');"
            "insert into yb_jb_ext(ybcode,aka120) values('X0101',''),('X0101','A01'),"
            "('X0202','');"
            "insert into out_jymx(jiuzhenid,mxxh,jylsh,scflag) values('V1','N1','',0),"
            "('V1','N1','2',0),('V1','N2','',0),('V2','N1','',0);"));
        // Orders the rendered rows by the same expression, giving one comparable string such as
        // "V1/N1/2:0 V1/N1/:1 ...".
        const QString rows = QStringLiteral("select group_concat(%1 order by %1 separator ' ') "
                                            "from %2")
                                 .arg(QLatin1String(c.rows), QLatin1String(c.table));
        const QString before = database->scalar(rows);
        dialogs->clear();
        dialogs->acceptMessages();
        // A refused case returns -1, shows one message naming its key, and leaves the rows as
        // before.
        if (c.refused) {
            EXPECT_EQ(c.run(*query), -1);
            expectRefused(c.refused);
            EXPECT_EQ(database->scalar(rows), before);
        } else {
            // An accepted case returns 0, shows no message, and leaves exactly the expected rows.
            EXPECT_EQ(c.run(*query), 0);
            EXPECT_TRUE(dialogs->messages().isEmpty())
                << dialogs->messages().join('\n').toStdString();
            EXPECT_EQ(database->scalar(rows), QString::fromUtf8(c.after));
        }
    }
}
