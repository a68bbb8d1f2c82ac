#!/usr/bin/env bash
# Real input to a paired window is never lost: drives N caption drags and N
# maximize-button clicks (default 200 each) of a pair of Wine's notepad and
# regedit, the two windows in turn, with real X input on a private display,
# and fails naming every drag that did not move its window and every click
# that did not enter or leave the joint layout. One try, no second chance.
#
#   scripts/input_stress.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-200}"

scripts/install-deps.sh
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)" --target e2e_host qnt_ctl >/dev/null
prefix=build/mingw/tests/e2e/stress-prefix
bash tests/e2e/run_e2e.sh --prefix "$prefix"
# About 3.5 seconds a drag and a click together under Wine.
QNT_E2E_STRESS="$rounds" QNT_E2E_TIMEOUT=$((rounds * 8 + 120)) QNT_E2E_TRIES=1 \
  bash tests/e2e/run_e2e.sh build/mingw/bin RealInputToAPairIsNeverLost "$prefix"
