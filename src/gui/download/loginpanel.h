#pragma once

#include <QWidget>

class DownloadEngine;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class WebBrowser;

// The download window's login panel: its own browser on the program's shared profile, so
// that the login made here is the one the transfers send. It logs in by account (fills the
// login page's fields and submits) or by address recognition, on request or, with
// automatic login on, after every transfer that brought a web page instead of the file.
// The password lives only in its masked box for the run: never stored, logged or shown.
class LoginPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginPanel)

public:
    // Longest wait for the login page and for the answer to a submit.
    static constexpr int kPageWaitMs = 10000;
    // Time the site gets to settle the login afterwards.
    static constexpr int kSettleMs = 5000;
    static constexpr int kRefreshMs = 60000;

    explicit LoginPanel(DownloadEngine& engine, QWidget* parent = nullptr);

    // The window's load: the browser silent on a blank page, the condition shown.
    void load();
    // The window's unload: the minute refresh stops.
    void unload();

    // The panel was brought in front of the list; rowAddress is the selected row's first
    // address (empty when none), shown unless a login page is kept or refreshed.
    void shownFor(const QString& rowAddress);
    // Opens the login address (at most kPageWaitMs of waiting).
    void browse();
    // Logs in to the site; with showMessages, missing settings are reported. Returns
    // at once while another login runs.
    void siteLogin(bool showMessages);

    WebBrowser* browser() const { return m_browser; }

signals:
    // Status bar panel texts (panel 3: the login page's title).
    void panelText(int panel, const QString& text);
    // "关闭(隐藏)": the window puts the list in front again.
    void closeRequested();

private:
    void buildControls();
    void bindControls();
    // Missing address or credentials: the message (when wanted) and automatic login off.
    bool settingsComplete(bool showMessages);
    void setAutoLogin(bool on);
    // Waits while the browser loads or the top-level page has not completed.
    bool waitForPage();
    void openLoginPage();
    void close();

    DownloadEngine& m_engine;
    QLineEdit* m_addressEdit = nullptr;
    QRadioButton* m_accountOption = nullptr;
    QLineEdit* m_accountEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QRadioButton* m_addressOption = nullptr;
    QCheckBox* m_autoLoginCheck = nullptr;
    QComboBox* m_conditionCombo = nullptr;
    QCheckBox* m_autoRefreshCheck = nullptr;
    QPushButton* m_browseButton = nullptr;
    QPushButton* m_testLoginButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    WebBrowser* m_browser = nullptr;
    QTimer* m_refreshTimer = nullptr;
    // Set when a navigation or a submit starts, cleared when the top-level page completed.
    bool m_loginWait = false;
};
