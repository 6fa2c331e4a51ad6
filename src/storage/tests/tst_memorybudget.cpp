// The undo history's share of the memory an open may take.

#include "storage/MemoryBudget.h"

#include <QTest>

class TestMemoryBudget : public QObject
{
    Q_OBJECT

private slots:
    void historyBudget_aQuarterOfWhatAnOpenMayTake_data()
    {
        QTest::addColumn<qint64>("held");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<qint64>("budget");
        QTest::newRow("no figure: no limit") << qint64(0) << qint64(-1) << qint64(-1);
        QTest::newRow("no figure, something held") << qint64(500) << qint64(-1) << qint64(-1);
        QTest::newRow("nothing held") << qint64(0) << qint64(4000) << qint64(1000);
        // What the history holds would be the open's too, once its steps were dropped.
        QTest::newRow("a quarter held") << qint64(1000) << qint64(3000) << qint64(1000);
        QTest::newRow("more than a quarter held") << qint64(3000) << qint64(1000) << qint64(1000);
        QTest::newRow("no memory left") << qint64(0) << qint64(0) << qint64(0);
    }
    void historyBudget_aQuarterOfWhatAnOpenMayTake()
    {
        QFETCH(qint64, held);
        QFETCH(qint64, available);
        QFETCH(qint64, budget);
        QCOMPARE(storage::historyBudgetBytes(held, available), budget);
    }
};

QTEST_GUILESS_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"
