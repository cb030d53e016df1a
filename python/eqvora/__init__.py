"""eqvora: find and prove equivalences between small quantum circuits.

The native extension module ``eqvora.eqvora`` holds every class; this package re-exports them.
"""

import os as _os

# The worker pool's threads sleep between parallel steps instead of spinning: on a machine whose cores are
# busy with other work, spinning threads take the cores from the ones with work (measured: two threads
# four times slower than one). Read once, when the native module loads its OpenMP runtime.
_os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

from . import eqvora as _native  # noqa: E402
from .eqvora import *  # noqa: F401,F403,E402
from .eqvora import __all__, __doc__  # noqa: F401,E402

InternalFailure = _native._InternalFailure

for _name in __all__:
    getattr(_native, _name).__module__ = "eqvora"
InternalFailure.__module__ = "eqvora"
del _name


def __getattr__(name: str) -> str:
    # `__version__` is computed on first use (see _version.py).
    if name == "__version__":
        from ._version import version

        return version()
    raise AttributeError(f"module 'eqvora' has no attribute {name!r}")
