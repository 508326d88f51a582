// The open dialog's own template: the "Encoding:" row under the file-type row.
#pragma once

#define IDD_ENCODING_ROW 2001
#define IDC_ENCODING_LABEL 2002
#define IDC_ENCODING_LIST 2003
