// The KORVA schema's session routines: company, user and rights of the session,
// national settings, sequences, error texts, and Unicode-aware upper/lower.

#include "erpdb/sqlite/ext/api.h"
#include "erpdb/sqlite/ext/text_case.h"

namespace korva::erpdb::ext {

namespace {

void setEmpresa(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        Session &s = session(ctx);
        const std::optional<double> company = argNumber(argv[0], "Código de empresa");
        if (!company) {
            s.company.reset();
        } else {
            Stmt q(dbOf(ctx), "SELECT 1 FROM KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = ?1");
            q.bind(1, *company);
            if (!q.step()) fail("Empresa " + formatNumber(*company) + " não cadastrada.");
            s.company = company;
        }
        sqlite3_result_null(ctx);
    });
}

void getEmpresa(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] {
        const Session &s = session(ctx);
        if (s.company)
            resultNumber(ctx, *s.company);
        else
            sqlite3_result_null(ctx);
    });
}

// 1 forbids. A user without a rights row may do everything; no user, an
// unknown one or an inactive one may do nothing.
template <int Column>
void rightFlag(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] {
        const Session &s = session(ctx);
        if (s.user.empty()) {
            sqlite3_result_int(ctx, 1);
            return;
        }
        Stmt q(dbOf(ctx),
               "SELECT d.NO_INSERT, d.NO_UPDATE, d.NO_DELETE FROM KORVA.USUARIO u "
               "LEFT JOIN KORVA.DIREITO_USUARIO d ON d.USUARIO = u.USUARIO WHERE u.USUARIO = ?1 AND u.ATIVO = 1");
        q.bind(1, std::string_view(s.user));
        if (!q.step())
            sqlite3_result_int(ctx, 1);
        else if (q.isNull(Column))
            sqlite3_result_int(ctx, 0);
        else
            resultNumber(ctx, q.real(Column));
    });
}

// SQLite has no session language settings: dates travel as ISO text and
// numbers with a decimal point whatever the client's locale.
void setNlsParameters(sqlite3_context *ctx, int, sqlite3_value **) { sqlite3_result_null(ctx); }

void currentUser(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] {
        const Session &s = session(ctx);
        if (s.user.empty())
            sqlite3_result_null(ctx);
        else
            resultText(ctx, s.user);
    });
}

// SQLite has no logins: the host names the user after opening the connection.
// Database user names are upper case, as the ERP's server reports them.
void setUser(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        session(ctx).user = utf8Upper(trim(argText(argv[0]).value_or("")));
        sqlite3_result_null(ctx);
    });
}

void sessionId(sqlite3_context *ctx, int, sqlite3_value **)
{
    guarded(ctx, [&] { resultText(ctx, session(ctx).id); });
}

void nextval(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        const std::optional<std::string> name = argText(argv[0]);
        if (!name) fail("sequence \"\" does not exist");
        sqlite3_result_int64(ctx, reserveSequence(dbOf(ctx), *name, 1));
    });
}

// The user's text for a raw error message: the first pattern that matches, by
// ORDEM; the raw message itself when none does. A translator that fails would
// hide the original error, so a failure to read the texts also gives the raw message.
void mensagemErro(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        const std::optional<std::string> raw = argText(argv[0]);
        if (!raw) {
            sqlite3_result_null(ctx);
            return;
        }
        std::string answer = *raw;
        try {
            Stmt q(dbOf(ctx), "SELECT MENSAGEM FROM KORVA.MENSAGEM_ERRO WHERE ?1 LIKE PADRAO ORDER BY ORDEM LIMIT 1");
            q.bind(1, std::string_view(*raw));
            if (q.step()) answer = q.text(0);
        } catch (const SqlError &) {
        }
        resultText(ctx, answer);
    });
}

// UPPER and LOWER over every letter of the text, not only a to z. Most of the
// ERP's descriptions are plain ASCII: those are changed byte by byte, without
// decoding, straight into the result's buffer.
template <std::string (*Map)(std::string_view), char From, char To>
void changeCase(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    guarded(ctx, [&] {
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        const auto *text = sqlite3_value_text(argv[0]);
        const auto size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
        bool ascii = true;
        for (std::size_t i = 0; i < size && ascii; ++i) ascii = text[i] < 0x80;
        if (!ascii) {
            resultText(ctx, Map(std::string_view(reinterpret_cast<const char *>(text), size)));
            return;
        }
        auto *out = static_cast<char *>(sqlite3_malloc64(size + 1));
        if (!out) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
        for (std::size_t i = 0; i < size; ++i) {
            const char c = static_cast<char>(text[i]);
            out[i] = c >= From && c <= To ? static_cast<char>(c ^ 0x20) : c;
        }
        out[size] = 0;
        sqlite3_result_text64(ctx, out, size, sqlite3_free, SQLITE_UTF8);
    });
}

constexpr int kReads = SQLITE_INNOCUOUS;
constexpr int kWrites = SQLITE_DIRECTONLY;
constexpr int kPure = SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;

}  // namespace

std::vector<RoutineEntry> sessionFunctions()
{
    return {
        {"korva.pkg_korva.set_empresa", 1, setEmpresa, kWrites},
        {"korva.pkg_korva.get_empresa", 0, getEmpresa, kReads},
        {"korva.pkg_korva.get_no_insert", 0, rightFlag<0>, kReads},
        {"korva.pkg_korva.get_no_update", 0, rightFlag<1>, kReads},
        {"korva.pkg_korva.get_no_delete", 0, rightFlag<2>, kReads},
        {"korva.set_nls_parameters", 0, setNlsParameters, kWrites},
        {"korva.current_user", 0, currentUser, kReads},
        {"korva.set_user", 1, setUser, kWrites},
        {"korva.session_id", 0, sessionId, kReads},
        {"korva.nextval", 1, nextval, kWrites},
        {"korva.pkg_erro.mensagem_erro", 1, mensagemErro, kReads},
        {"upper", 1, changeCase<utf8Upper, 'a', 'z'>, kPure},
        {"lower", 1, changeCase<utf8Lower, 'A', 'Z'>, kPure},
    };
}

}  // namespace korva::erpdb::ext
