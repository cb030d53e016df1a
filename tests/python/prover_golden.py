"""What the identity prover makes of the fixed collections in golden/, in a form the golden test compares.

For each collection: the assumptions in order, the size and SHA-256 of the prover file (which holds the
known identities in the set's own order, and the rules), and, for a fixed sample of class identities that the prover proves,
the result of `prove_identity` and the text of `export_proof`. Everything the prover prints on stdout goes to
stdout between "== " markers; the summary goes to the JSON file named by the first argument.

Record the golden files again (only when a change of results is intended) from the repository root with

    PYTHONPATH=python .venv/bin/python tests/python/prover_golden.py tests/python/golden/prover.json \
        > tests/python/golden/prover_stdout.txt
"""

import hashlib
import json
import pathlib
import sys
import tempfile

GOLDEN = pathlib.Path(__file__).parent / "golden"
COLLECTIONS = ["h_cx_t_3q_4", "h_cx_t_3q_5", "h_cx_t_s_2q_5"]
# Every SAMPLE_STEP-th class identity (in circuit order) that is not an assumption gets its proof exported.
SAMPLE_STEP = 15
ADDITIONAL_SIZE, COUNT_LIMIT = 3, 100_000


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def summarize(name, scratch):
    from eqvora import ECCs, IdentityProver

    eccs = ECCs.from_postcard(str(GOLDEN / f"{name}.eccs"))
    print(f"== build {name}", flush=True)
    prover = IdentityProver.build_from_eccs(eccs)
    assumed = prover.get_assumed()
    path = pathlib.Path(scratch) / f"{name}.prover"
    prover.dump_postcard(str(path))
    identities = sorted({triple[0] for triple in eccs.to_identity_circuits()})
    proofs = {}
    for identity in identities[::SAMPLE_STEP]:
        if identity in assumed:
            continue
        print(f"== prove {identity}", flush=True)
        unproved = prover.prove_identity(identity, ADDITIONAL_SIZE, COUNT_LIMIT)
        print(f"== export {identity}", flush=True)
        proof = prover.export_proof(identity, ADDITIONAL_SIZE, COUNT_LIMIT)
        proofs[str(identity)] = {"unproved": None if unproved is None else str(unproved),
                                 "proof": None if proof is None else str(proof)}
    return {
        "assumptions": [str(a) for a in assumed],
        "prover_file_bytes": path.stat().st_size,
        "prover_file_sha256": sha256(path.read_bytes()),
        "proofs": proofs,
    }


def main(out):
    with tempfile.TemporaryDirectory() as scratch:
        summary = {name: summarize(name, scratch) for name in COLLECTIONS}
    pathlib.Path(out).write_text(json.dumps(summary, indent=1, sort_keys=True) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
