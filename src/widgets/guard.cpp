#include "widgets/guard.h"

#include <QDebug>
#include <QString>
#include <stdexcept>

#include "data/error.h"
#include "widgets/messages.h"

namespace korva::widgets {

namespace {

ExceptionHandler &installed()
{
    static ExceptionHandler handler;
    return handler;
}

void showPlainError(const std::exception &e)
{
    showMessage(QString::fromUtf8(e.what()), MessageKind::Error, MessageButtons::Ok);
}

}  // namespace

ExceptionHandler setExceptionHandler(ExceptionHandler handler)
{
    return std::exchange(installed(), std::move(handler));
}

void reportException(std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const Abort &) {
            return;
        } catch (const data::ValueTooLongError &e) {
            // The user's to fix, like a typed number that is no number: said
            // as a message that names the field, not as a database failure.
            showError(QStringLiteral("%1: no máximo %2 caracteres.")
                          .arg(QString::fromStdString(e.label()))
                          .arg(e.limit()));
        } catch (const std::exception &e) {
            // A copy, so that a handler installing another one while it runs is safe.
            const ExceptionHandler handler = installed();
            if (handler)
                handler(e);
            else
                showPlainError(e);
        } catch (...) {
            const std::runtime_error unknown("Erro desconhecido.");
            const ExceptionHandler handler = installed();
            if (handler)
                handler(unknown);
            else
                showPlainError(unknown);
        }
    } catch (const std::exception &e) {
        // The handler itself failed: there is nobody left to tell but the log.
        qWarning("exception handler failed: %s", e.what());
    } catch (...) {
        qWarning("exception handler failed");
    }
}

}  // namespace korva::widgets
