"""The shared headless helper (tests/support/kf_headless.py), under the name the process tests
have always imported it by."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from kf_headless import display, run  # noqa: E402,F401
