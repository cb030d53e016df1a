"""eqvora: find and prove equivalences between small quantum circuits.

The native extension module ``eqvora.eqvora`` holds every class; this package re-exports them.
"""

from . import eqvora as _native
from .eqvora import *  # noqa: F401,F403
from .eqvora import __all__, __doc__  # noqa: F401

InternalFailure = _native._InternalFailure

for _name in __all__:
    getattr(_native, _name).__module__ = "eqvora"
InternalFailure.__module__ = "eqvora"
del _name
