/*
 * Tests when a failed row may be tried again and how the shown speed is averaged. Both classes get
 * the time in milliseconds from the caller, so the tests pass invented times and need no waiting.
 */
#include "core/download/retrypolicy.h"
#include "core/download/transferrate.h"
#include "support/testenvironment.h"

class TestRetryPolicy : public QObject
{
    Q_OBJECT

private slots:
    void permanence_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("afterFreshLogin");
        QTest::addColumn<bool>("permanent");
        QTest::newRow("404") << 404 << false << true;
        QTest::newRow("410") << 410 << false << true;
        // A 403 may just mean that the login ran out, so it becomes final only after a fresh
        // login.
        QTest::newRow("403 without a login since") << 403 << false << false;
        QTest::newRow("403 after a fresh login") << 403 << true << true;
        QTest::newRow("500") << 500 << true << false;
        QTest::newRow("no answer at all") << 0 << false << false;
    }

    void permanence()
    {
        QFETCH(int, status);
        QFETCH(bool, afterFreshLogin);
        QFETCH(bool, permanent);
        RetryPolicy policy;
        policy.failed(7, status, afterFreshLogin, 0);
        QCOMPARE(policy.permanent(7), permanent);
        // At 1000000 ms the first pause of 1000 ms is long over, so a refusal can come from
        // permanence alone.
        QCOMPARE(policy.mayRequeue(7, 1000000), !permanent);
    }

    // The pause doubles with every failure of the row, from one second to a minute.
    void pause_growsToAMinute()
    {
        RetryPolicy policy;
        QCOMPARE(policy.pauseMs(1), 0);
        QVERIFY(policy.mayRequeue(1, 0));
        QList<qint64> pauses;
        // The seventh pause would be 64000 ms and is cut to 60000.
        for (int failure = 0; failure < 9; ++failure) {
            policy.failed(1, 500, false, 1000);
            pauses << policy.pauseMs(1);
        }
        QCOMPARE(pauses,
                 (QList<qint64>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
        // The pause runs from the failure at 1000: still refused at 60999, allowed at 61000.
        QVERIFY(!policy.mayRequeue(1, 1000 + 59999));
        QVERIFY(policy.mayRequeue(1, 1000 + 60000));
        policy.succeeded(1);
        QCOMPARE(policy.pauseMs(1), 0);
    }

    void rate_overTheLastSeconds()
    {
        TransferRate rate;
        QCOMPARE(rate.bytesPerSecond(0), 0.0);
        rate.add(1000, 10000);
        rate.add(1000, 10500);
        // A run younger than a second counts as one second.
        QCOMPARE(rate.bytesPerSecond(10600), 2000.0);
        // At 4000 bytes a second the result is exact only if the two early 1000-byte entries have
        // dropped out.
        for (qint64 ms = 11000; ms <= 20000; ms += 1000)
            rate.add(4000, ms);
        QCOMPARE(rate.bytesPerSecond(20000), 4000.0);
        // Nothing for longer than the window: no speed.
        QCOMPARE(rate.bytesPerSecond(30000), 0.0);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestRetryPolicy)
#include "test_retrypolicy.moc"
