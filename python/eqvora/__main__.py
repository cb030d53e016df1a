"""`python -m eqvora`: the command line (see `eqvora --help`)."""

import sys

from .cli import main

if __name__ == "__main__":
    sys.exit(main())
