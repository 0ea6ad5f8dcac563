#pragma once
// The other lookup dialogs of the framework, beside the one every costing
// window uses (lookup_dialog.h):
// - TF_PesquisaGlobal5Report picks several rows (check boxes with select all,
//   clear all and invert) or all columns of one row, and can restrict the rows
//   to active or inactive ones;
// - TF_PesquisaGlobal2 is the older single-value lookup, without an ordering
//   argument, ROWID handling or automatic acceptance;
// - TF_PesquisaGlobal is the oldest: the caller prepares the query with a
//   :WordSearch parameter, and the dialog keeps every value of the chosen row.
// They share the lookup dialog's layout, menus and safe search condition.
// Each dialog has its own header; this one gathers them.

#include "framework/older_lookup_dialog.h"
#include "framework/oldest_lookup_dialog.h"
#include "framework/report_lookup_dialog.h"
