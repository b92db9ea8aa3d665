#pragma once

#include "core/html/htmldocument.h"

#include <QList>
#include <QString>

// Which elements of the site's login page the automatic login fills in and presses. The
// window carries the steps out on the live page; this only reads a snapshot of it.
namespace SiteLoginForm {

struct Step
{
    enum class Action { Fill, Click };
    Action action = Action::Fill;
    HtmlElement element;
    QString value; // what a Fill writes
};

// Account login: the page's INPUT elements in document order. A user field (named
// "userid", "user", "username" or "useruid", any case) gets the account, a password field
// ("pass", "password", "passwd") the password; the first submit input met after at least
// two such fields is clicked and ends the steps. Without one the fields are only filled.
QList<Step> accountLogin(const HtmlDocument& page, const QString& account, const QString& password);

// Address login: a click on the element with the id "submitip", or nothing.
QList<Step> addressLogin(const HtmlDocument& page);

// True when the steps end with a click (the form is submitted).
bool submits(const QList<Step>& steps);

} // namespace SiteLoginForm
