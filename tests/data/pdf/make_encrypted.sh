#!/usr/bin/env bash
# Makes the two encrypted PDFs the tests read (needs qpdf):
#   user_password.pdf  opens only with the user password "user" (AES-256)
#   owner_password.pdf encrypted with an owner password only: anyone can open it
set -euo pipefail
cd "$(dirname "$0")"
plain=$(mktemp --suffix=.pdf)
trap 'rm -f "$plain"' EXIT
# A one-page document without a cross-reference table; qpdf rebuilds it.
cat > "$plain" <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >> endobj
4 0 obj << /Length 42 >> stream
BT /F1 12 Tf 20 100 Td (Secret text) Tj ET
endstream endobj
5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
6 0 obj << /Title (Encrypted sample) /Author (Tavrel tests) >> endobj
trailer << /Root 1 0 R /Info 6 0 R >>
%%EOF
PDF
# Exit status 3 means success with warnings (the rebuilt table).
qpdf --encrypt user owner 256 -- "$plain" user_password.pdf || [ $? -eq 3 ]
qpdf --encrypt "" owner 256 -- "$plain" owner_password.pdf || [ $? -eq 3 ]
