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

# Pictures and conversions live in pure-Python modules; they become methods of the native classes here.
from . import drawing as _drawing, interop as _interop  # noqa: E402

Circ.diagram = IdentityCirc.diagram = _drawing.diagram  # type: ignore[attr-defined] # noqa: F405
Circ._repr_svg_ = IdentityCirc._repr_svg_ = _drawing.svg  # type: ignore[attr-defined] # noqa: F405
ECC._repr_html_ = _drawing.ecc_html  # type: ignore[attr-defined] # noqa: F405
Proof._repr_html_ = _drawing.proof_html  # type: ignore[attr-defined] # noqa: F405
Proof.dag = _drawing.proof_dag  # type: ignore[attr-defined] # noqa: F405
ECCs.from_circuits = staticmethod(_interop.from_circuits)  # type: ignore[attr-defined] # noqa: F405
ECCs.from_quartz = staticmethod(_interop.from_quartz)  # type: ignore[attr-defined] # noqa: F405
