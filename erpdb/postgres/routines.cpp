#include "erpdb/postgres/routines.h"

#include <iterator>
#include <stdexcept>

#include "erpdb/postgres/schema.h"

namespace korva::erpdb::postgres {

namespace {

// ------------------------------------------------------------------ the session

// Unique across the server's whole life: a process id is reused, its start time
// is not. Computed each time, never kept in a setting a session could change to
// read another's rows.
const char *kSessionId = R"sql(
CREATE FUNCTION korva.session_id() RETURNS text LANGUAGE sql STABLE AS $$
  SELECT a.pid::text || '-' || to_char(a.backend_start AT TIME ZONE 'UTC', 'YYYYMMDDHH24MISSUS')
  FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a
$$)sql";

// Keeps the session's id in a setting, so that a statement staging 100,000
// rows does not compute it 100,000 times. The staging tables' default reads
// the setting and calls this only when the setting does not name this process
// (the first row, or a setting the session changed): nothing reads rows by
// the kept id either, reads compare with session_id(), so rows staged under a
// made-up id would be lost to their own session and seen by no other.
const char *kSessionIdForRows = R"sql(
CREATE FUNCTION korva.session_id_for_rows() RETURNS text LANGUAGE sql VOLATILE AS $$
  SELECT pg_catalog.set_config('korva.sessao', korva.session_id(), false)
$$)sql";

// Runs after each statement that deletes session rows (not for its own
// delete). It sees every session's rows, so it runs with its owner's rights,
// with a search path nobody can redirect.
const char *kCleanUp = R"sql(
CREATE FUNCTION korva.limpa_linhas_de_sessao() RETURNS trigger LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF pg_trigger_depth() = 1 THEN
    EXECUTE format('DELETE FROM %I.%I WHERE id_sessao <> $1 AND data_inclusao < LOCALTIMESTAMP - interval ''1 day''',
                   TG_TABLE_SCHEMA, TG_TABLE_NAME)
      USING korva.session_id();
  END IF;
  RETURN NULL;
END
$$)sql";

// As the other backend writes a number in a message: no trailing zeros.
const char *kNumberText = R"sql(
CREATE FUNCTION korva.texto_numero(p_numero numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT pg_catalog.trim_scale(p_numero)::text
$$)sql";

// A session setting, as a package variable would be. It follows the
// transaction: a company set inside a transaction that is rolled back is gone.
const char *kSetEmpresa = R"sql(
CREATE FUNCTION korva."pkg_korva.set_empresa"(p_empresa numeric) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF p_empresa IS NULL THEN
    PERFORM pg_catalog.set_config('korva.empresa', '', false);
    RETURN;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM korva_fis.empresa WHERE codigo_empresa = p_empresa) THEN
    RAISE EXCEPTION 'Empresa % não cadastrada.', korva.texto_numero(p_empresa);
  END IF;
  PERFORM pg_catalog.set_config('korva.empresa', p_empresa::text, false);
END
$$)sql";

// Empty once set and rolled back: the setting then exists without a value.
const char *kGetEmpresa = R"sql(
CREATE FUNCTION korva."pkg_korva.get_empresa"() RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT NULLIF(pg_catalog.current_setting('korva.empresa', true), '')::numeric
$$)sql";

// 1 forbids. A user without a rights row may do everything; an unknown or an
// inactive one may do nothing. The login is the session's, not the role a
// connection switched to with SET ROLE.
const char *kRight = R"sql(
CREATE FUNCTION korva.direito_usuario(p_coluna integer) RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN u.usuario IS NULL THEN 1
              ELSE COALESCE(CASE p_coluna WHEN 1 THEN d.no_insert WHEN 2 THEN d.no_update ELSE d.no_delete END, 0)
         END
  FROM (SELECT 1) s
  LEFT JOIN korva.usuario u ON u.usuario = upper(session_user::text) AND u.ativo = 1
  LEFT JOIN korva.direito_usuario d ON d.usuario = u.usuario
$$)sql";

const char *kRights[] = {
    R"sql(CREATE FUNCTION korva."pkg_korva.get_no_insert"() RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT korva.direito_usuario(1) $$)sql",
    R"sql(CREATE FUNCTION korva."pkg_korva.get_no_update"() RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT korva.direito_usuario(2) $$)sql",
    R"sql(CREATE FUNCTION korva."pkg_korva.get_no_delete"() RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT korva.direito_usuario(3) $$)sql",
};

// Dates travel as ISO text (what the data layer reads) and a typed dd/mm/yyyy
// is day first; numbers never depend on the locale here.
const char *kNls = R"sql(
CREATE FUNCTION korva.set_nls_parameters() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_catalog.set_config('datestyle', 'ISO, DMY', false);
END
$$)sql";

const char *kNextval = R"sql(
CREATE FUNCTION korva.nextval(p_sequencia text) RETURNS numeric LANGUAGE plpgsql AS $$
BEGIN
  IF p_sequencia IS NULL THEN
    RAISE EXCEPTION 'sequence "" does not exist';
  END IF;
  RETURN pg_catalog.nextval(btrim(p_sequencia)::regclass);
END
$$)sql";

// The user's text for a raw error message: the first pattern that matches, by
// ORDEM; the raw message itself when none does, or when the texts cannot be
// read (a translator that fails would hide the original error). Patterns match
// regardless of case and have no escape character, as on the other backend.
const char *kMensagemErro = R"sql(
CREATE FUNCTION korva."pkg_erro.mensagem_erro"(p_mensagem text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
  v_texto text;
BEGIN
  IF p_mensagem IS NULL THEN
    RETURN NULL;
  END IF;
  BEGIN
    SELECT m.mensagem INTO v_texto FROM korva.mensagem_erro m
     WHERE p_mensagem ILIKE m.padrao ESCAPE '' ORDER BY m.ordem LIMIT 1;
  EXCEPTION WHEN OTHERS THEN
    v_texto := NULL;
  END;
  RETURN COALESCE(v_texto, p_mensagem);
END
$$)sql";

// ------------------------------------------------------------------ costing

// How many costing runs of a unit started within a period: "G" every run
// generated, "F" those of them that were closed. An open period (no final
// date) takes every run from its start on.
const char *kQtdeCusteio = R"sql(
CREATE FUNCTION korva_cst."pkg_base_custo.qtde_custeio"(p_unidade numeric, p_data_inicial timestamp,
                                                         p_data_final timestamp, p_tipo text)
RETURNS numeric LANGUAGE plpgsql STABLE AS $$
DECLARE
  v_tipo text := upper(btrim(COALESCE(p_tipo, ''), E' \t\r\n'));
BEGIN
  IF v_tipo NOT IN ('G', 'F') THEN
    RAISE EXCEPTION 'Tipo de custeio inválido: ''%'' (use G ou F).', v_tipo;
  END IF;
  IF p_unidade IS NULL OR p_data_inicial IS NULL THEN
    RETURN NULL;
  END IF;
  -- Both ends bound, so that the index reads only the runs of the period.
  RETURN (SELECT count(*) FROM korva_cst.custeio c
           WHERE c.id_unidade = p_unidade
             AND c.data_inicial BETWEEN p_data_inicial::date AND COALESCE(p_data_final::date, 'infinity'::date)
             AND (v_tipo = 'G' OR c.situacao = 'F'));
END
$$)sql";

// A new open period of the destination unit (the source period's own unit
// when none is given), valid from the given day, with the source's figures and
// a copy of every row that hangs from it; production lines only where they are
// the destination's. The destination's chain must stay sound: no other open
// period, and the new period starts the day after its last one ends. Built
// from the catalog, so that a column added to a period table is copied too.
std::string copia(const Catalog &cat)
{
    const Table &period = cat.table("KORVA_CST", "BASE_CUSTO");
    std::vector<std::string> copied;
    for (const Column &c : period.columns) {
        const std::string &n = c.name;
        if (n != "ID_BASE_CUSTO" && n != "ID_UNIDADE" && n != "PERIODO" && n != "DATA_INICIAL" &&
            n != "DATA_FINAL" && n != "DATA_APURACAO" && n != "USUARIO_APURACAO")
            copied.push_back(lower(n));
    }
    std::string details;
    for (const Table *t : cat.periodDetailTables()) {
        const std::string key = lower(t->singleNumericKey());
        const Sequence *seq = cat.findSequence(t->schema, "SQ_" + t->name);
        if (key.empty() || !seq) throw std::logic_error(t->qualifiedName() + " has no sequence for its key");
        std::vector<std::string> rest;
        for (const Column &c : t->columns)
            if (lower(c.name) != key && c.name != "ID_BASE_CUSTO") rest.push_back(lower(c.name));
        const std::string name = qualified(t->schema, t->name);
        // Another unit takes only the production lines that are its own.
        const std::string own = t->name == "BASE_CUSTO_LINHA"
                                    ? " AND (v_unidade = v_origem OR id_linha IN (SELECT id_linha_producao"
                                      " FROM korva_pcp.linha_producao WHERE codigo_empresa = v_unidade))"
                                    : "";
        // New keys follow the order of the source rows' keys.
        details += "  INSERT INTO " + name + " (" + key + ", id_base_custo, " + join(rest) + ")\n    SELECT nextval('" +
                   qualified(seq->schema, seq->name) + "'), v_novo, " + join(rest) + " FROM (SELECT " + join(rest) +
                   " FROM " + name + " WHERE id_base_custo = p_id_base_custo" + own + " ORDER BY " + key + ") s;\n";
    }
    return R"sql(
CREATE FUNCTION korva_cst."pkg_base_custo.copia"(p_id_base_custo numeric, p_data_inicial timestamp,
                                                 p_id_unidade numeric DEFAULT NULL)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  v_inicio date := p_data_inicial::date;
  v_origem numeric;
  v_unidade numeric;
  v_aberto date;
  v_ultimo date;
  v_novo numeric;
BEGIN
  IF p_id_base_custo IS NULL THEN
    RAISE EXCEPTION 'Informe o período de custo a copiar.';
  END IF;
  IF p_data_inicial IS NULL THEN
    RAISE EXCEPTION 'Informe a data inicial do novo período.';
  END IF;
  SELECT id_unidade INTO v_origem FROM korva_cst.base_custo WHERE id_base_custo = p_id_base_custo;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Período de custo % não cadastrado.', korva.texto_numero(p_id_base_custo);
  END IF;
  v_unidade := COALESCE(p_id_unidade, v_origem);
  -- Two copies for one unit wait for each other, so that the second sees the
  -- period the first made, as it would if they ran one after the other.
  PERFORM 1 FROM korva_cst.unidade WHERE id_unidade = v_unidade FOR NO KEY UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Unidade % não cadastrada.', korva.texto_numero(v_unidade);
  END IF;
  SELECT data_inicial INTO v_aberto FROM korva_cst.base_custo WHERE id_unidade = v_unidade AND data_final IS NULL;
  IF FOUND THEN
    RAISE EXCEPTION 'A unidade % possui o período iniciado em % em aberto. Encerre-o antes de copiar os parâmetros.',
      korva.texto_numero(v_unidade), to_char(v_aberto, 'DD/MM/YYYY');
  END IF;
  SELECT max(data_final) INTO v_ultimo FROM korva_cst.base_custo WHERE id_unidade = v_unidade;
  IF v_ultimo IS NOT NULL AND v_inicio <> v_ultimo + 1 THEN
    RAISE EXCEPTION 'O novo período da unidade % deve iniciar em %, o dia seguinte ao fim do seu último período.',
      korva.texto_numero(v_unidade), to_char(v_ultimo + 1, 'DD/MM/YYYY');
  END IF;
  v_novo := nextval('korva_cst.sq_base_custo');
  INSERT INTO korva_cst.base_custo (id_base_custo, id_unidade, periodo, data_inicial, )sql" +
           join(copied) + R"sql()
    SELECT v_novo, v_unidade, to_char(v_inicio, 'MM/YYYY'), v_inicio, )sql" +
           join(copied) + R"sql( FROM korva_cst.base_custo WHERE id_base_custo = p_id_base_custo;
)sql" + details +
           R"sql(
  -- The change history's summary of the copy; the tables' triggers wrote its rows.
  PERFORM korva_cst."historico.resumo_copia"(v_novo, p_id_base_custo);
END
$$)sql";
}

// Moves this session's staged prices into a period: mode "S" replaces the
// period's prices by the staged ones, mode "A" updates the staged products'
// prices and adds the products the period lacks. A product staged more than
// once takes the price staged last; new rows take keys in the order of their
// products; the staged rows go once moved. It reads the
// staged rows with their order, which
// the session's view does not show, so it runs with its owner's rights.
const char *kImporta = R"sql(
CREATE FUNCTION korva_cst."pkg_base_custo_referencia.importa_base_custo_referencia"(p_operacao text,
                                                                                     p_id_base_custo numeric)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
-- A price list of 100,000 rows is sorted twice: in memory, not on disk. The
-- staged rows are never in the table's statistics, so the planner takes a list
-- for a few rows and would probe the prices' index once per row, and compile
-- statements it takes for large: joined by hashing, run without compiling.
SET work_mem = '64MB' SET enable_nestloop = off SET jit = off AS $$
DECLARE
  v_modo text := upper(btrim(COALESCE(p_operacao, ''), E' \t\r\n'));
  v_sessao text := korva.session_id();
  v_produto numeric;
  v_ordem bigint;
BEGIN
  IF v_modo NOT IN ('S', 'A') THEN
    RAISE EXCEPTION 'Modo de importação inválido: ''%'' (use S ou A).', v_modo;
  END IF;
  IF p_id_base_custo IS NULL THEN
    RAISE EXCEPTION 'Informe o período de custo da importação.';
  END IF;
  -- Two imports into one period wait for each other: the second replaces or
  -- updates what the first left, as it would if they ran one after the other.
  PERFORM 1 FROM korva_cst.base_custo WHERE id_base_custo = p_id_base_custo FOR NO KEY UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'Período de custo % não cadastrado.', korva.texto_numero(p_id_base_custo);
  END IF;

  -- The first staged row without a known product. Joined with the products
  -- as a whole, not looked up row by row in the staged order: a list of
  -- 100,000 prices is checked in half the time.
  SELECT min(s.ordem) INTO v_ordem FROM korva_cst.base_custo_referencia_tmp_por_sessao s
    LEFT JOIN korva_ven.produto p ON p.sequencial_produto = s.id_produto
   WHERE s.id_sessao = v_sessao AND p.sequencial_produto IS NULL;
  IF v_ordem IS NOT NULL THEN
    SELECT s.id_produto INTO v_produto FROM korva_cst.base_custo_referencia_tmp_por_sessao s
     WHERE s.id_sessao = v_sessao AND s.ordem = v_ordem;
    IF v_produto IS NULL THEN
      RAISE EXCEPTION 'Há uma linha importada sem produto.';
    END IF;
    RAISE EXCEPTION 'Produto % não cadastrado.', korva.texto_numero(v_produto);
  END IF;

  -- Only what differs is written: a product the list keeps at its price keeps
  -- its row (and its key), a changed price is updated in place, and in mode S
  -- the products the list lacks go. The history then shows the real changes.
  IF v_modo = 'S' THEN
    DELETE FROM korva_cst.base_custo_referencia r
     WHERE r.id_base_custo = p_id_base_custo
       AND NOT EXISTS (SELECT 1 FROM korva_cst.base_custo_referencia_tmp_por_sessao s
                        WHERE s.id_sessao = v_sessao AND s.id_produto = r.id_produto);
  END IF;
  UPDATE korva_cst.base_custo_referencia r SET preco_unitario = l.preco_unitario
    FROM (SELECT DISTINCT ON (id_produto) id_produto, preco_unitario
            FROM korva_cst.base_custo_referencia_tmp_por_sessao
           WHERE id_sessao = v_sessao ORDER BY id_produto, ordem DESC) l
   WHERE r.id_base_custo = p_id_base_custo AND r.id_produto = l.id_produto
     AND r.preco_unitario IS DISTINCT FROM l.preco_unitario;
  INSERT INTO korva_cst.base_custo_referencia (id_base_custo_referencia, id_base_custo, id_produto, preco_unitario)
    SELECT nextval('korva_cst.sq_base_custo_referencia'), p_id_base_custo, n.id_produto, n.preco_unitario FROM (
      SELECT l.id_produto, l.preco_unitario
        FROM (SELECT DISTINCT ON (id_produto) id_produto, preco_unitario
                FROM korva_cst.base_custo_referencia_tmp_por_sessao
               WHERE id_sessao = v_sessao ORDER BY id_produto, ordem DESC) l
       WHERE NOT EXISTS (SELECT 1 FROM korva_cst.base_custo_referencia r
                          WHERE r.id_base_custo = p_id_base_custo AND r.id_produto = l.id_produto)
       ORDER BY l.id_produto) n;
  -- What was staged has been moved: nothing is left for a later import to find.
  DELETE FROM korva_cst.base_custo_referencia_tmp_por_sessao WHERE id_sessao = v_sessao;

  -- The change history's summary of the import; the table's triggers wrote its rows.
  PERFORM korva_cst."historico.resumo_importacao"(v_modo, p_id_base_custo);
END
$$)sql";

// ------------------------------------------------------------------ trees

// The depth of a classification code: "4" is 1, "4.1.01" is 3.
const char *kNivel = R"sql(
CREATE FUNCTION korva_fis."pkg_conta_contabil.nivel"(p_classificacao text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT array_length(array_remove(string_to_array(btrim(p_classificacao, E' \t\r\n'), '.'), ''), 1)
$$)sql";

// An account has children when another account of its company's chart has a
// classification that extends its own ("4.1" has "4.1.01"). NULL for an unknown
// key. The column compares byte by byte, so the range holds exactly the codes
// under it ('/' follows '.').
const char *kContaPossuiFilhos = R"sql(
CREATE FUNCTION korva_fis."pkg_conta_contabil.possui_filhos"(p_conta numeric) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN EXISTS (SELECT 1 FROM korva_fis.conta_contabil f
                            WHERE f.codigo_empresa = c.codigo_empresa
                              AND f.classificacao > c.classificacao || '.'
                              AND f.classificacao < c.classificacao || '/') THEN 1 ELSE 0 END
  FROM korva_fis.conta_contabil c WHERE c.codigo_conta_contabil = p_conta
$$)sql";

const char *kObjetoPossuiFilhos = R"sql(
CREATE FUNCTION korva_ger."pkg_objeto_custo.possui_filhos"(p_objeto numeric) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN EXISTS (SELECT 1 FROM korva_ger.objeto_custo f
                            WHERE f.codigo_objeto_custo_pai = o.codigo_objeto_custo) THEN 1 ELSE 0 END
  FROM korva_ger.objeto_custo o WHERE o.codigo_objeto_custo = p_objeto
$$)sql";

// ------------------------------------------------------------------ posting inconsistencies

// The online posting notes each inconsistency as it finds it, and the notes must
// outlive the rollback of the posting's transaction until the error handler
// records them. Table rows, temporary ones included, and session settings are
// all undone by that rollback; a prepared statement is not: it belongs to the
// session, is seen by no other, and ends with it. So each note is a prepared
// statement that returns the note's values, written in as quoted literals; its
// name keeps the order.
const char *kNotes = R"sql(
CREATE FUNCTION korva_fis.inconsistencias_anotadas() RETURNS SETOF text LANGUAGE sql STABLE AS $$
  SELECT name FROM pg_catalog.pg_prepared_statements
   WHERE name ~ '^korva_inconsistencia_[0-9]{9}$' ORDER BY name
$$)sql";

const char *kRegistra = R"sql(
CREATE FUNCTION korva_fis."pkg_inconsistencia_contabil.registra"(p_empresa numeric, p_data timestamp,
    p_chave numeric, p_especie text, p_documento text, p_descricao text)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  v_seguinte bigint;
BEGIN
  SELECT COALESCE(max(substr(n, 22)::bigint), 0) + 1 INTO v_seguinte FROM korva_fis.inconsistencias_anotadas() n;
  EXECUTE format('PREPARE %I AS SELECT %L::numeric AS empresa, %L::date AS data, %L::numeric AS chave, '
                 '%L::text AS especie, %L::text AS documento, %L::text AS descricao',
                 'korva_inconsistencia_' || lpad(v_seguinte::text, 9, '0'), p_empresa,
                 to_char(p_data, 'YYYY-MM-DD'), p_chave, p_especie, p_documento, p_descricao);
END
$$)sql";

// Ends a posting: raises the posting error when inconsistencies were noted.
const char *kVerifica = R"sql(
CREATE FUNCTION korva_fis."pkg_inconsistencia_contabil.verifica"() RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_anotadas bigint;
BEGIN
  SELECT count(*) INTO v_anotadas FROM korva_fis.inconsistencias_anotadas();
  IF v_anotadas > 0 THEN
    RAISE EXCEPTION 'CTB_ONLINE: a contabilização on-line encontrou % inconsistência(s).', v_anotadas;
  END IF;
  RETURN 0;
END
$$)sql";

const char *kGrava = R"sql(
CREATE FUNCTION korva_fis."pkg_inconsistencia_contabil.grava_inconsistencia"() RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  v_nome text;
  v_nota record;
BEGIN
  FOR v_nome IN SELECT n FROM korva_fis.inconsistencias_anotadas() n LOOP
    EXECUTE format('EXECUTE %I', v_nome) INTO v_nota;
    INSERT INTO korva_fis.inconsistencia_contabilizacao (id_inconsistencia, codigo_empresa, data, chave, especie,
                                                         documento, descricao_erro, usuario, data_registro)
    VALUES (nextval('korva_fis.sq_inconsistencia_contabilizacao'), v_nota.empresa, v_nota.data, v_nota.chave,
            v_nota.especie, v_nota.documento, v_nota.descricao, left(upper(session_user::text), 30),
            LOCALTIMESTAMP(0));
  END LOOP;
END
$$)sql";

const char *kZera = R"sql(
CREATE FUNCTION korva_fis."pkg_inconsistencia_contabil.zera_inconsistencia"() RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  v_nome text;
BEGIN
  FOR v_nome IN SELECT n FROM korva_fis.inconsistencias_anotadas() n LOOP
    EXECUTE format('DEALLOCATE %I', v_nome);
  END LOOP;
END
$$)sql";

}  // namespace

std::vector<std::string> sessionHelpers() { return {kSessionId, kSessionIdForRows, kCleanUp, kNumberText}; }

std::vector<std::string> routines(const Catalog &c)
{
    std::vector<std::string> r = {kSetEmpresa, kGetEmpresa, kRight};
    r.insert(r.end(), std::begin(kRights), std::end(kRights));
    r.insert(r.end(), {kNls, kNextval, kMensagemErro, kQtdeCusteio});
    r.push_back(copia(c));
    r.insert(r.end(), {kImporta, kNivel, kContaPossuiFilhos, kObjetoPossuiFilhos, kNotes, kRegistra, kVerifica, kGrava,
                       kZera});
    return r;
}

std::vector<std::string> routinePrivileges()
{
    const std::string role = kUserRole;
    std::vector<std::string> out;
    for (const char *f : {"korva_cst.\"pkg_base_custo_referencia.importa_base_custo_referencia\"(text, numeric)",
                          "korva.limpa_linhas_de_sessao()"}) {
        out.push_back(std::string("REVOKE ALL ON FUNCTION ") + f + " FROM PUBLIC");
        out.push_back(std::string("GRANT EXECUTE ON FUNCTION ") + f + " TO " + role);
    }
    return out;
}

}  // namespace korva::erpdb::postgres
