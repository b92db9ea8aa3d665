/*
 * Checks how login steps are planned for a parsed HTML page, without sending anything. The account
 * cases are table-driven: form markup is wrapped into a page, accountLogin() plans the steps, and
 * describe() turns them into strings, so one comparison covers the kind, target, value and order
 * of the steps. addressLogin() goes through the same describe() but needs no user name or
 * password.
 */
#include "core/download/siteloginform.h"
#include "support/testenvironment.h"

using SiteLoginForm::Step;

class TestSiteLoginForm : public QObject
{
    Q_OBJECT

    // "fill:<name>=<value>" and "click:<tag>#<index>" for each step.
    static QStringList describe(const QList<Step>& steps)
    {
        // The number after # is the element's place among elements of its own tag, counted from 0.
        // With inputs q, UserName, PassWord and two submits, the first submit is input#3.
        QStringList lines;
        for (const Step& step : steps) {
            if (step.action == Step::Action::Fill)
                lines << QStringLiteral("fill:") + step.element.attribute(QStringLiteral("name")) +
                             QLatin1Char('=') + step.value;
            else
                lines << QStringLiteral("click:") + step.element.localName() + QLatin1Char('#') +
                             QString::number(step.element.indexInTag());
        }
        return lines;
    }

private slots:
    void accountLogin_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("steps");
        // Field names match in any letter case, but the step reports the name as the page spells
        // it. The unknown field q is left alone, and of the two submits only the first is clicked.
        QTest::newRow("names in other letter case, then submit")
            << "<input name='q'><input name='UserName'><input type='password' name='PassWord'>"
               "<input type='SUBMIT'><input type='submit'>"
            << QStringList{"fill:UserName=me", "fill:PassWord=secret", "click:input#3"};
        QTest::newRow("every field name")
            << "<input name='userid'><input name='user'><input name='useruid'>"
               "<input name='pass'><input name='passwd'><input type='submit'>"
            << QStringList{"fill:userid=me",   "fill:user=me",       "fill:useruid=me",
                           "fill:pass=secret", "fill:passwd=secret", "click:input#5"};
        // A click needs a filled user name as well as a password, so this plan ends after its
        // single fill.
        QTest::newRow("password only: filled, not submitted")
            << "<input type='password' name='password'><input type='submit'>"
            << QStringList{"fill:password=secret"};
        // The submit has to follow the fields in page order. This one is input#0, ahead of both.
        QTest::newRow("submit before the fields: not submitted")
            << "<input type='submit'><input name='username'><input name='password'>"
            << QStringList{"fill:username=me", "fill:password=secret"};
        QTest::newRow("other names: nothing")
            << "<input name='account'><input name='pwd'><input type='submit'>" << QStringList{};
        QTest::newRow("button elements do not count")
            << "<input name='username'><input name='password'><button type='submit'>go</button>"
            << QStringList{"fill:username=me", "fill:password=secret"};
    }

    void accountLogin()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, steps);
        const HtmlDocument page = HtmlDocument::parse(QStringLiteral("<html><body><form>") + form +
                                                      QStringLiteral("</form></body></html>"));
        const QList<Step> planned =
            SiteLoginForm::accountLogin(page, QStringLiteral("me"), QStringLiteral("secret"));
        QCOMPARE(describe(planned), steps);
        // submits() must agree with the plan: true for the rows whose expected steps hold a click,
        // false for the rest, including the empty plan.
        QCOMPARE(SiteLoginForm::submits(planned), steps.join(' ').contains("click:"));
    }

    void addressLogin()
    {
        // Both inputs are submits, so the type alone cannot decide. The id submitip picks the
        // second, input#1, and no form element is needed around it.
        const HtmlDocument page = HtmlDocument::parse(QStringLiteral(
            "<html><body><input type='submit'><input type='submit' id='submitip'></body></html>"));
        QCOMPARE(describe(SiteLoginForm::addressLogin(page)), QStringList{"click:input#1"});
        const HtmlDocument without =
            HtmlDocument::parse(QStringLiteral("<html><body><input id='other'></body></html>"));
        QVERIFY(SiteLoginForm::addressLogin(without).isEmpty());
        // A default-constructed document has no page behind it. Both planners must answer with an
        // empty list.
        QVERIFY(SiteLoginForm::addressLogin(HtmlDocument()).isEmpty());
        QVERIFY(SiteLoginForm::accountLogin(HtmlDocument(), "a", "b").isEmpty());
    }
};

ZIYUAN_CORE_TEST_MAIN(TestSiteLoginForm)
#include "test_siteloginform.moc"
