// Speech of incoming calls and the link to other programs: the link menu of the
// customer-information button, the registration of programs and the automatic link of a call.
#include "ringmate_u.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "ext_link.h"
#include "interface_u.h"
#include "msg_box.h"
#include "settings.h"
#include "speech.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

void TfrmMain::connectLink()
{
    m_speech = new TSpeech(this);
    m_link = new TExtLink(m_dm, this);
    if (gSettings().speakEnabled)
        CreateSpeechEngine();
    connect(m_link, &TExtLink::linkFailed, this,
            [this](const QString& reason) { showCallNotice(reason, linkSettingsAction()); });
    // A link without a registered program sends the user to the settings.
    connect(m_link, &TExtLink::settingsRequested, btnSetup, &QPushButton::click);

    PopLinkMenu = new QMenu(this);
    PopLinkMenu->setObjectName("PopLinkMenu");
    btnCustInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnCustInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopLinkMenu->popup(btnCustInfo->mapToGlobal(at)); });
    connect(btnInterFace, &QPushButton::clicked, this, &TfrmMain::btnInterFaceClick);
    SetLinkMenu();
}

// An engine that cannot be made (no sound device, no voice) is said once on screen, at once,
// not at the first call.
bool TfrmMain::CreateSpeechEngine()
{
    if (m_speech->Create()) {
        m_speechMissingShown = false;
        return true;
    }
    showSpeechMissing();
    return false;
}

void TfrmMain::showSpeechMissing()
{
    if (m_speechMissingShown)
        return;
    m_speechMissingShown = true;
    showCallNotice(m_speech->missingText(),
                   {QStringLiteral("環境設定(&S)..."), [this] { btnSetup->click(); }});
}

// The whole announcement goes to the voice in kana, so that no word of it is read as a
// foreign one.
void TfrmMain::Speech(const QString& text)
{
    LogDetail("TfrmMain.Speech strMsg=" + text);
    m_speech->Speak(TSpeech::cleanText(TSpeech::kanaText(text)), gSettings().speakSpeed);
}

// The phone book's reading test: the reading as a call would announce it. The user asked, so
// a missing engine is told in a box.
void TfrmMain::SpeechTest(const QString& reading)
{
    LogDetail("TfrmMain.SpeechTest");
    if (!m_speech->exists() && !m_speech->Create()) {
        MsgBox::show(MsgBox::Kind::Warning, m_speech->missingText());
        return;
    }
    Speech(reading + gSettings().speakFoot);
}

// A shown call is spoken and, with the automatic start on, handed to the linked program
// with the number as received. A call recorded after waiting for the database was announced
// when it rang. Nothing here waits for the user: a failure becomes a notice.
void TfrmMain::announceCall(const TRecordedCall& call)
{
    if (!call.shown || call.late)
        return;
    speakCaller(call.readName);
    if (!gSettings().linkAutoLaunch)
        return;
    try {
        if (m_link->ExecCustProg(gSettings().linkIfNo, call.telNo, call.portNo,
                                 TExtLink::Origin::Call))
            m_noticeCause.clear();
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        LogError("ExecCustProg: " + reason);
        showCallNotice(reason, linkSettingsAction());
    }
}

void TfrmMain::speakCaller(const QString& reading)
{
    if (!gSettings().speakEnabled || reading.isEmpty())
        return;
    if (m_speech->exists())
        Speech(reading + gSettings().speakFoot);
    else
        showSpeechMissing();
}

TfrmMain::CallNoticeAction TfrmMain::linkSettingsAction()
{
    return {QStringLiteral("外部接続設定(&L)..."), [this] { btnInterFaceClick(); }};
}

// While the database is away the caller is still spoken when this run knows the reading; the
// linked program needs the registration in the database and waits for the next call.
void TfrmMain::announceWaitingCall(const TRecordedCall& call)
{
    if (call.shown)
        speakCaller(call.readName);
}

void TfrmMain::ExecCustProg(int ifNo, const QString& telNo, int portNo)
{
    m_link->ExecCustProg(ifNo, telNo, portNo);
}

void TfrmMain::btnInterFaceClick()
{
    LogDetail("TfrmMain.btnInterFaceClick");
    TfrmInterface dialog(m_dm, this);
    dialog.exec();
    SetLinkMenu();
}

void TfrmMain::SetLinkMenu()
{
    LogDetail("TfrmMain.SetLinkMenu");
    PopLinkMenu->clear();
    int position = 0;
    for (const TInterfaceInfo& row : m_dm.GetInterfaces()) {
        // A name is shown as typed ("&" included); the first nine get the keys 1 to 9.
        QString caption = QString(row.IF_NAME).replace(QLatin1Char('&'), QLatin1String("&&"));
        if (++position <= 9)
            caption += QStringLiteral("(&%1)").arg(position);
        QAction* item = PopLinkMenu->addAction(caption);
        item->setData(row.IF_NO);
        const int ifNo = row.IF_NO;
        connect(item, &QAction::triggered, this, [this, ifNo] { LinkProg(ifNo); });
    }
    PopLinkMenu->addSeparator();
    QAction* own = PopLinkMenu->addAction(QStringLiteral("ringmateの顧客情報(&R)"));
    own->setObjectName("mnuOwnCustInfo");
    connect(own, &QAction::triggered, this, [this] { OpenCustTab(typedCallNumber()); });
    SetLinkMenuDefault();
}

void TfrmMain::SetLinkMenuDefault()
{
    QAction* chosen = nullptr;
    for (QAction* item : PopLinkMenu->actions())
        if (gSettings().linkEnabled && item->data().isValid() &&
            item->data().toInt() == gSettings().linkIfNo)
            chosen = item;
    PopLinkMenu->setDefaultAction(chosen);
}

void TfrmMain::LinkProg(int ifNo)
{
    LogDetail("TfrmMain.LinkProg IfNo=" + QString::number(ifNo));
    ExecCustProg(ifNo, typedCallNumber(), 0);
}
