#pragma once
// The fixed lists the demo data is made of: the companies and their plants,
// product families and the templates products are named from, the chart of
// accounts. The generator adds the volumes; these give the shape.

#include <string>
#include <vector>

namespace korva::erpdb::demo {

struct CompanyDef {
    int code;
    const char *name;
    const char *fantasy;
    const char *city;     // as written
    const char *cityKey;  // upper case without accents, for names of lines and cost objects
    const char *uf;
    const char *cnpjRoot;
    int cnpjBranch;
    int brand;  // 0 Coxilha, 1 Pampa Verde, 2 associated
};

struct FilialDef {
    int parent, branch, active, associated;
};

struct UnitDef {
    int code;
    bool pig, cattle, industry, resale;
    bool parameters;      // units without a PARAMETROS row have no periods listed
    int slaughterUnit;    // ID_UNIDADE_ABATE, 0 for none
    const char *mode;     // MODO_CUSTO_INDIRETO
    int firstMonthsBack;  // how far back the chain starts, in months before the open one (scaled)
    int closedAtMonth;    // for a closed plant: months before the open one when it stopped, else 0
};

struct Family {
    const char *name;
    std::vector<const char *> groups;
};

enum Kind { kPork, kBeef, kOffal, kIndustrial, kByProduct, kResale };

struct Template {
    const char *name;
    bool feminine;
    int pcpFamily, pcpGroup;  // 1-based into kPcp; 0 none
    int matFamily, matGroup;  // 1-based codes into kMat; 0 none
    int icms;                 // ICMS group
    Kind kind;
    int weight;  // how often it recurs among the products
    double price;  // reference price per kg at the start of the chain
};

struct AccountDef {
    const char *cls;
    const char *desc;
    const char *nature;  // analytic cost accounts: "D", "I", or "" not yet classified
};

extern const std::vector<CompanyDef> kCompanies;
extern const std::vector<FilialDef> kFiliais;
extern const std::vector<UnitDef> kUnits;
// Product families and groups of production (KORVA_PCP) and of materials (KORVA_MAT).
extern const std::vector<Family> kPcp;
extern const std::vector<Family> kMat;
extern const std::vector<Template> kTemplates;
extern const std::vector<const char *> kBrands;
extern const std::vector<const char *> kLabels;

const CompanyDef &company(int code);
const std::vector<const char *> &packs(Kind k);
std::vector<std::string> states(const Template &t);
double packWeight(const std::string &pack);
const std::vector<AccountDef> &chartOfAccounts();

}  // namespace korva::erpdb::demo
