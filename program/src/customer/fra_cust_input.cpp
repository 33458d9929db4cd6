// Entering data on the customer card: focus colours, Enter, the postal code, the reading of
// the name, the birth date, the picture and the map, web page and mail buttons.
#include "fra_cust_u.h"

#include "clock.h"
#include "cust_card_rules.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "ini_file.h"
#include "kana.h"
#include "kana_reading.h"
#include "msg_box.h"
#include "settings.h"
#include "text_helpers.h"
#include "window_colours.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace {

const char kBrowserFailed[] = "ブラウザの起動に失敗しました。";

bool isWritable(QWidget* field)
{
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        return !memo->isReadOnly();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        return !edit->isReadOnly();
    return field->isEnabled();
}

bool isEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

bool TfraCust::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dtpCustBirth && !calBirth &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        watchBirthCalendar();
    if (watched == calBirth && event->type() == QEvent::Show && !m_birthSet) {
        const QDate today = Clock::now().date();
        calBirth->setCurrentPage(today.year(), today.month());
    }
    auto* field = qobject_cast<QWidget*>(watched);
    if (!field || !m_fields.contains(field))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn && isWritable(field))
        UiColours::setFieldBackground(field, UiColours::focus());
    else if (event->type() == QEvent::FocusOut)
        UiColours::setFieldBackground(field, fieldColour());
    else if (isEnterKey(event) && field != memOthers) {
        enterPressed();
        return true;
    } else if (field == dtpCustBirth && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        setBirthDate(QDate(), false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfraCust::enterPressed()
{
    if (m_dm->HasPostTables() && !edtZip->text().isEmpty() && edtAddress->text().isEmpty())
        fillAddressFromZip();
    focusNextChild();
}

void TfraCust::fillAddressFromZip()
{
    edtAddress->setText(m_dm->GetZipAddress(edtZip->text()));
}

// An unknown code leaves the address as typed; the user is told.
void TfraCust::btnZipSearchClick()
{
    const QString address = m_dm->GetZipAddress(edtZip->text());
    if (address.isEmpty()) {
        MsgBox::show(MsgBox::Kind::Information, QStringLiteral("郵便番号「") + edtZip->text() +
                                                    QStringLiteral("」の住所が見つかりません。"));
        edtZip->setFocus();
        return;
    }
    edtAddress->setText(address);
}

// Linux input methods do not hand over the reading of a conversion: the reading comes from
// the committed name instead, as long as the reading field is empty or holds only what an
// earlier name filled in; a reading the user typed is never replaced.
void TfraCust::nameEdited()
{
    if (!edtCustKana->text().isEmpty() && edtCustKana->text() != m_autoReading)
        return;
    m_autoReading =
        Kana::toReadingStyle(KanaReading::of(edtCustName->text()), gSettings().kanaType);
    edtCustKana->setText(m_autoReading);
}

// What is typed into the reading field takes the reading style of the installation.
void TfraCust::readingEdited()
{
    const QString typed = edtCustKana->text();
    const QString styled = Kana::toReadingStyle(typed, gSettings().kanaType);
    if (styled == typed)
        return;
    const int cursor = edtCustKana->cursorPosition() + int(styled.size() - typed.size());
    edtCustKana->setText(styled);
    edtCustKana->setCursorPosition(cursor);
}

// A picker without a birth date rests on its minimum date, which it shows as a blank; its
// calendar still opens on the current month.
void TfraCust::setBirthDate(const QDate& date, bool set)
{
    m_showingBirthDate = true;
    m_birthSet = set;
    dtpCustBirth->setDate(set ? date : dtpCustBirth->minimumDate());
    // A birth date after today (refused when saving) has no age.
    const int age = AgeInYears(date, Clock::now().date());
    pnlAge->setText(set && age >= 0 ? QString::number(age) : QString());
    m_showingBirthDate = false;
}

void TfraCust::birthDateChosen()
{
    if (!m_showingBirthDate)
        setBirthDate(dtpCustBirth->date(), true);
}

void TfraCust::showPicture()
{
    QPixmap pixmap = m_picture.isNull() ? m_setup.placeholder : QPixmap::fromImage(m_picture);
    if (btnAvaterStrech->isChecked() && !pixmap.isNull())
        pixmap =
            pixmap.scaled(imgCustAvater->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    imgCustAvater->setPixmap(pixmap);
}

bool TfraCust::LoadPictureFile(const QString& file)
{
    LogDetail("TfraCust.LoadPictureFile " + file);
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        LogError("TfraCust.LoadPictureFile " + file + " " + reader.errorString());
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("画像を読み込めませんでした。JPEG または ビットマップ "
                                    "のファイルを選んでください。"));
        return false;
    }
    m_picture = fittedToFrame(image);
    showPicture();
    return true;
}

// A picture larger than the card's frame is kept at the size the frame shows it stretched:
// a photo of a few megapixels would otherwise be stored as a bitmap ten times its file.
QImage TfraCust::fittedToFrame(const QImage& image) const
{
    const QSize frame = imgCustAvater->size();
    if (image.width() <= frame.width() && image.height() <= frame.height())
        return image;
    return image.scaled(frame, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void TfraCust::btnAvaterClick()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        QStringLiteral("JPEG イメージファイル (*.jpg);;ビットマップ (*.bmp)"));
    if (!file.isEmpty())
        LoadPictureFile(file);
}

void TfraCust::btnAvaterStrechClick()
{
    const bool stretch = btnAvaterStrech->isChecked();
    gSettings().imageStretch = stretch;
    IniWrite(QStringLiteral("CUST_INFO"), QStringLiteral("IMAGE_STRETCH"), FlagToText(stretch));
    showPicture();
}

void TfraCust::BtnMapUrlClick()
{
    QUrl url;
    if (!edtMapUrl->text().isEmpty()) {
        url = CustCard::webUrl(edtMapUrl->text());
    } else if (edtAddress->text().isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("地図URLを入力してください。"));
        if (m_mode == TCustMode::Edit)
            edtMapUrl->setFocus();
        return;
    } else {
        url = QUrl(CustCard::mapSearchUrl(edtAddress->text()));
    }
    LogDetail("TfraCust.BtnMapUrlClick Url=" + url.toString());
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        MsgBox::show(MsgBox::Kind::Warning, QString::fromUtf8(kBrowserFailed));
}

void TfraCust::BtnHpUrlClick()
{
    if (edtHpUrl->text().isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("ホームページを入力してください。"));
        if (m_mode == TCustMode::Edit)
            edtHpUrl->setFocus();
        return;
    }
    const QUrl url = CustCard::webUrl(edtHpUrl->text());
    if (!url.isValid() || !QDesktopServices::openUrl(url))
        MsgBox::show(MsgBox::Kind::Warning, QString::fromUtf8(kBrowserFailed));
}

void TfraCust::BtnEmailClick()
{
    if (QDesktopServices::openUrl(CustCard::mailUrl(edtEmail->text())))
        return;
    LogError(QStringLiteral("TfraClientInfo.btnClientEmailClick RetVal=0"));
    MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("メーラーの起動に失敗しました。"));
}
