/*
 * Builds a fixed-size notice with three dark red lines and no window buttons. It is shown at once
 * for start-up work that blocks the event loop.
 */
#include "index_alert_u.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TfrmIndexAlert::TfrmIndexAlert(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmIndexAlert");
    setWindowTitle(QStringLiteral("ringmate  データベース処理"));
    setFixedSize(390, 111);
    setCursor(Qt::WaitCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    for (const char* line : {"検索速度向上のためデータベースを更新中です。",
                             "数分かかる場合があります。", "このまましばらくお待ちください。"}) {
        auto* label = new QLabel(QString::fromUtf8(line), this);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: #800000;"));
        layout->addWidget(label);
    }
}

TfrmIndexAlert::~TfrmIndexAlert()
{
    // Pops one override cursor, the one showNow pushes, when any is set.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TfrmIndexAlert::showNow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
    // repaint paints at once. The event pass without user input then lets the window appear before
    // the caller's long work resumes, and clicks are not handled meanwhile.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
