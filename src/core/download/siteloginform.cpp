/*
 * Turns a parsed login page into an ordered list of fill and click steps, leaving the page itself
 * alone. Both builders return an empty list when the page is null. Each appends its click last,
 * which is why submits() needs to look only at the final step.
 */
#include "core/download/siteloginform.h"

#include <QStringList>

namespace SiteLoginForm {

QList<Step> accountLogin(const HtmlDocument& page, const QString& account, const QString& password)
{
    static const QStringList userNames{QStringLiteral("userid"), QStringLiteral("user"),
                                       QStringLiteral("username"), QStringLiteral("useruid")};
    static const QStringList passwordNames{QStringLiteral("pass"), QStringLiteral("password"),
                                           QStringLiteral("passwd")};
    QList<Step> steps;
    if (page.isNull())
        return steps;
    int fields = 0;
    for (const HtmlElement& input : page.getElementsByTagName(QStringLiteral("input"))) {
        // The name lists are lower case, so the attribute is lowered before the lookup.
        const QString name = input.attribute(QStringLiteral("name")).toLower();
        if (userNames.contains(name)) {
            ++fields;
            steps.append({Step::Action::Fill, input, account});
        }
        if (passwordNames.contains(name)) {
            ++fields;
            steps.append({Step::Action::Fill, input, password});
        }
        // A submit input met before the second matching field is passed over, so a button higher
        // up the page is not pressed.
        if (input.attribute(QStringLiteral("type")).toLower() == QLatin1String("submit") &&
            fields > 1) {
            steps.append({Step::Action::Click, input, {}});
            break;
        }
    }
    return steps;
}

QList<Step> addressLogin(const HtmlDocument& page)
{
    if (page.isNull())
        return {};
    const HtmlElement button = page.getElementById(QStringLiteral("submitip"));
    // An empty list here makes submits() false.
    if (button.isNull())
        return {};
    return {{Step::Action::Click, button, {}}};
}

bool submits(const QList<Step>& steps)
{
    return !steps.isEmpty() && steps.last().action == Step::Action::Click;
}

} // namespace SiteLoginForm
