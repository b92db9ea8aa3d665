#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The about box: title, version, whether a newer version was found, the maker's sites and
// contact, and the system-information program. Whoever opens it is told when it closes
// (finished), so that the update check can run again.
class AboutDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    // newestVersion: what the update check found; empty when it found nothing newer.
    explicit AboutDialog(const QString& newestVersion, QWidget* parent = nullptr);

    // "版本 1.2.3": each part without leading zeros.
    static QString versionText(int major, int minor, int revision);
    // "[有最新版本可以升级：<version>]", or "[已经是最新版本]" for an empty version.
    static QString newestVersionStatus(const QString& newestVersion);

    // What a click on a link label does.
    void openLink(QLabel* link);
    // The underline of the link under the mouse (hidden at rest).
    const QFrame* hoverLine() const { return m_hoverLine; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the underline below the label, from its left to its right edge.
    void underline(QLabel* link);

    QLabel* m_titleLabel = nullptr;
    QLabel* m_versionLabel = nullptr;
    QLabel* m_makerLabel = nullptr;
    QLabel* m_newestVersionLink = nullptr;
    QLabel* m_firstSiteLink = nullptr;
    QLabel* m_secondSiteLink = nullptr;
    QLabel* m_mailLink = nullptr;
    QLabel* m_contactLabel = nullptr;
    QFrame* m_hoverLine = nullptr;
    QPushButton* m_sysInfoButton = nullptr;
    QPushButton* m_okButton = nullptr;
};
