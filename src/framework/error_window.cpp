/*
 * Puts an exception on screen in a frameless modal window and keeps a technical version of it
 * ready for the clipboard. Translate is the entry point: a posting error first takes postingRoad,
 * and whatever that road does not settle goes on to showTranslated together with the failures met
 * on the way. showTranslated fills sMensagemTecnica and Memo1, the two members that the copy
 * command reads later. Because one window serves successive errors, a nested error during the
 * modal loop replaces the text instead of starting a second loop.
 */
#include "framework/error_window.h"

#include <QApplication>
#include <QClipboard>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "data/error.h"
#include "data/query.h"
#include "session/routines.h"
#include "widgets/guard.h"

namespace korva::framework {

// A QPointer turns null by itself when the window is destroyed, for instance together with its
// owner, so test it before use.
QPointer<TF_Erro> F_Erro;

namespace {

const QColor kNavy(0, 0, 128);

// The marker that the database's online accounting posting puts in its errors.
constexpr const char *kPostingMarker = "CTB_ONLINE";

QPixmap backgroundPicture(QSize size)
{
    // A new pixmap has undefined content until it is filled, and pixmaps need the application
    // object, so the window cannot be built before that exists.
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // Both ends share the same x, so the colour changes from top to bottom only. The band is 140
    // wide and the memo starts at 159, which keeps the text clear of it.
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, QColor(24, 48, 120));
    band.setColorAt(1, QColor(70, 110, 180));
    p.fillRect(QRect(0, 0, 140, size.height()), band);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    // With the height of 208 this draws 17 lines, from y = 12 to y = 204, each 8 pixels short of
    // the band's edges.
    for (int y = 12; y < size.height(); y += 12) p.drawLine(8, y, 132, y);
    p.setPen(QPen(kNavy, 1));
    // A one-pixel pen paints one pixel beyond the given width and height. Without the minus 1, the
    // right and bottom edges of the frame would fall outside the picture.
    p.drawRect(QRect(0, 0, size.width() - 1, size.height() - 1));
    return pm;
}

QPixmap iconPicture()
{
    QPixmap pm(53, 57);
    // The transparent ground lets the background picture show around the triangle.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(26.5, 4);
    triangle.lineTo(50, 50);
    triangle.lineTo(3, 50);
    triangle.closeSubpath();
    p.setPen(QPen(kNavy, 2));
    p.setBrush(QColor(255, 204, 0));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    // Bar and dot are both centred on x = 26.5, the apex of the triangle: 24 + 5 / 2 and 23.5 + 6
    // / 2.
    p.drawRoundedRect(QRectF(24, 18, 5, 19), 2, 2);
    p.drawEllipse(QRectF(23.5, 40, 6, 6));
    return pm;
}

// Each package call is a statement of its own: the data layer runs one per call.
void runProcedure(const char *name)
{
    // Nothing is caught here, so a failing call reaches the handlers of postingRoad, which collect
    // its text.
    data::Query q(session::dataBase());
    q.sql().add(session::dataBase().dialect().callProcedure(name, ""));
    q.execute();
}

}  // namespace

// Without a frame there is no close button in a title bar: the OK button, Fechar1 and the Escape
// key that QDialog handles are the ways out.
TF_Erro::TF_Erro(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Mensagem"));
    setFixedSize(479, 208);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // Sibling widgets stack in the order of their creation, so the background has to come first or
    // it would cover the others. Its size repeats the window's 479 by 208, and the three places
    // must change together.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 479, 208);
    Image1->setPixmap(backgroundPicture(QSize(479, 208)));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(164, 14, 53, 57);
    Image2->setPixmap(iconPicture());

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Text, kNavy);
    memo.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memo);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("&OK"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    // A click on the button leaves the focus in the memo.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    QPalette button = SpeedButton1->palette();
    button.setColor(QPalette::ButtonText, kNavy);
    SpeedButton1->setPalette(button);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Copiarinformaestcnicas1 = PopupMenu1->addAction(QStringLiteral("Copiar informações técnicas"));
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    Fechar1 = PopupMenu1->addAction(QStringLiteral("Fechar"));
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    // Qt tells the main Return key from the keypad's Enter, so both are listed.
    Fechar1->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // The focus never leaves the memo, so its menu's shortcut works in the whole window.
    addAction(Fechar1);
    // Replaces the text editor's own context menu with PopupMenu1.
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });

    using widgets::guard;
    connect(SpeedButton1, &QToolButton::clicked, this, guard([this] { SpeedButton1Click(); }));
    connect(Fechar1, &QAction::triggered, this, guard([this] { SpeedButton1Click(); }));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this, guard([this] { Copiarinformaestcnicas1Click(); }));
    Memo1->setFocus();
}

// The posting road is tried when the marker occurs anywhere in the message and a report has been
// set. If it returns true, nothing more is shown and sMensagemTecnica keeps its former text.
void TF_Erro::Translate(QObject *, const std::exception &E)
{
    const std::string raw = E.what();
    std::string failure;
    if (raw.find(kPostingMarker) != std::string::npos && report_) {
        if (postingRoad(failure)) return;
    }
    showTranslated(raw, failure);
}

// Works in two separately caught stages, recording and showing first, clearing second, so an error
// in the first does not skip the second. A report that was shown still gives false when the
// clearing fails, and the error window then follows it.
bool TF_Erro::postingRoad(std::string &failure)
{
    bool shown = false;
    try {
        // If the recording throws, the report is skipped and `shown` stays false.
        runProcedure("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA");
        const auto report = report_;  // a copy: the report runs a modal loop
        shown = report();
    } catch (const widgets::Abort &) {
        // An abort out of the report counts as shown, so no second window follows for the same
        // error.
        shown = true;
    } catch (const std::exception &e) {
        failure = e.what();
    }
    // The inconsistencies are cleared whatever happened, or they would show
    // again with the next posting error.
    try {
        runProcedure("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA");
        data::Query q(session::dataBase());
        q.sql().add("DELETE FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO");
        q.execute();
    } catch (const std::exception &e) {
        // Keeps an earlier failure: "A" followed by "B" gives two lines, while "B" alone gets no
        // leading line break.
        failure += (failure.empty() ? "" : "\n") + std::string(e.what());
    }
    // A posting that failed without recording why must not pass unnoticed.
    return shown && failure.empty();
}

void TF_Erro::showTranslated(const std::string &raw, const std::string &failure)
{
    sMensagemTecnica = QString::fromStdString(raw);
    if (!failure.empty()) sMensagemTecnica += QLatin1Char('\n') + QString::fromStdString(failure);
    QString shown;
    try {
        data::Query q(session::dataBase());
        q.sql().add("select " + session::dataBase().dialect().callFunction("KORVA.PKG_ERRO.MENSAGEM_ERRO", ":1") +
                    " mensagem from dual");
        // The message travels as a parameter, so quotes inside it cannot break the select.
        q.param("1").setText(raw);
        q.open();
        shown = QString::fromStdString(q.fieldByName("mensagem").asText());
    } catch (const std::exception &e) {
        // Without a translation the user still learns what went wrong, in the
        // raw words; but a server that is gone cannot word its own loss.
        const auto *lost = dynamic_cast<const data::DatabaseError *>(&e);
        // SQLSTATE class 08 stands for connection exceptions: 08006 takes the fixed sentence,
        // 42601 the raw text. The cast gives null for other exception types, hence the test before
        // sqlState is read.
        shown = lost && lost->sqlState().starts_with("08")
                    ? QStringLiteral("A conexão com o banco de dados foi perdida. Feche o sistema e entre novamente.")
                    : QString::fromStdString(raw);
        // The technical text can thus have three parts, each starting on a new line: the raw
        // message, the failure of the posting road and the failure of the translation.
        sMensagemTecnica += QStringLiteral("\nTradução da mensagem indisponível: ") + QString::fromStdString(e.what());
    }
    Memo1->setPlainText(shown);
    Memo1->moveCursor(QTextCursor::Start);

    // The exec of the first error is still running at this point, so returning here avoids a
    // nested modal loop.
    if (isVisible()) return;  // an error while the window shows replaces the text it shows
    // Without a primary screen the window keeps its position. The available geometry leaves out
    // areas such as the task bar.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    Memo1->setFocus();
    // Blocks until the window is closed, so Translate returns to its caller only then.
    exec();
}

void TF_Erro::SpeedButton1Click()
{
    // Ends the loop of exec and hides the window without destroying it, so it can serve the next
    // error.
    done(QDialog::Accepted);
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    // The first part is read back from the memo, so it is the text as the user sees it. The empty
    // entry becomes the blank line between the two sections.
    const QStringList entries = {QStringLiteral("****** Mensagem Exibida ******"), Memo1->toPlainText(), QString(),
                                 QStringLiteral("****** Mensagem Técnica ******"), sMensagemTecnica};
    QString text;
    for (const QString &e : entries) text += e + QLatin1Char('\n');
    QApplication::clipboard()->setText(text);
}

}  // namespace korva::framework
