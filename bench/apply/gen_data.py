#!/usr/bin/env python3
"""Writes the data sets of run.sh into OUT_DIR, deterministically.

Each set is a configuration document OUT_DIR/<set>/kelvane.json whose "mock"
member holds the data:

  tag-1000, tag-10000, tag-100000  a plan of N resources (mock "plan"); every vm
                                   follows the rules of policies/tag.kelvane
  tag-1000-bad                     tag-1000 with one vm's cost_center tag removed
  authz-100000                     100,000 requests (mock "authz"), each with the
                                   decision it must get
  authz-1                          the first request alone
  arith                            an empty configuration
  plan-mock-N, plan-global-N       a plan of N resource changes (N = 1000, 10000,
                                   50000), given as mock "plan" or as the global
                                   value "plan", with the module "tags" of
                                   policies/tags.kelvane; every created or updated
                                   vm carries the tags the module requires
"""
import json
import random
import sys
from pathlib import Path

SEED = 20240615
ALLOWED_REGIONS = ["us-east-1", "us-west-2", "eu-west-1", "eu-central-1"]
OTHER_REGIONS = ["ap-south-1", "sa-east-1", "global"]
KINDS = ["vm"] * 6 + ["disk", "bucket", "network", "dns_record"]
ROLES = ["admin", "editor", "viewer", "guest", "auditor"]


def resource(rng, i):
    kind = rng.choice(KINDS)
    app = rng.randrange(500)
    tags = {"env": rng.choice(["prod", "staging", "dev"]), "app": f"app-{app:04d}",
            "managed_by": "pipeline"}
    if kind == "vm":
        tags["owner"] = f"team-{rng.randrange(60):02d}"
        tags["cost_center"] = f"cc-{rng.randrange(1000):04d}"
        region = rng.choice(ALLOWED_REGIONS)
        size = rng.choice([1, 2, 4, 8, 16, 32, 64])
    else:
        if rng.random() < 0.5:
            tags["owner"] = f"team-{rng.randrange(60):02d}"
        region = rng.choice(ALLOWED_REGIONS + OTHER_REGIONS)
        size = rng.choice([0, 10, 100, 500, 2048])
    if rng.random() < 0.3:
        tags["ticket"] = f"OPS-{rng.randrange(100000):05d}"
    return {"address": f"module.app_{app:04d}.{kind}.r{i:06d}", "type": kind,
            "name": f"{kind}-{i:06d}", "provider": "cloud", "region": region,
            "size": size, "tags": tags}


def request(rng, i):
    user = f"user-{rng.randrange(5000):04d}"
    role = rng.choice(ROLES)
    owner = user if rng.random() < 0.5 else f"user-{rng.randrange(5000):04d}"
    return {"principal": {"id": user, "role": role},
            "resource": {"id": f"doc-{i:06d}", "owner": owner},
            "expected": role in ("admin", "editor") and owner == user}


def change(rng, i):
    kind = rng.choice(KINDS)
    tags = {"env": rng.choice(["prod", "staging", "dev"]), "app": f"app-{rng.randrange(500):04d}"}
    if kind == "vm" or rng.random() < 0.5:
        tags["owner"] = f"team-{rng.randrange(60):02d}"
        tags["cost_center"] = f"cc-{rng.randrange(1000):04d}"
    actions = rng.choice([["create"], ["update"], ["no-op"], ["delete", "create"], ["delete"]])
    after = None if actions == ["delete"] else {
        "name": f"{kind}-{i:06d}", "region": rng.choice(ALLOWED_REGIONS),
        "size": rng.choice([1, 2, 4, 8, 16]), "tags": tags}
    return {"address": f"module.app.{kind}.r{i:06d}", "mode": "managed", "type": kind,
            "name": f"r{i:06d}", "provider_name": "registry.example/cloud",
            "change": {"actions": actions, "before": None, "after": after}}


def write(out, name, mock, **members):
    path = out / name / "kelvane.json"
    path.parent.mkdir(parents=True, exist_ok=True)
    doc = dict(members)
    if mock:
        doc["mock"] = mock
    with open(path, "w") as f:
        json.dump(doc, f, separators=(",", ":"))


def main():
    out = Path(sys.argv[1])
    for n in (1000, 10000, 100000):
        rng = random.Random(SEED + n)
        resources = [resource(rng, i) for i in range(n)]
        write(out, f"tag-{n}", {"plan": {"resources": resources}})
        if n == 1000:
            last_vm = next(r for r in reversed(resources) if r["type"] == "vm")
            del last_vm["tags"]["cost_center"]
            write(out, "tag-1000-bad", {"plan": {"resources": resources}})
    rng = random.Random(SEED)
    requests = [request(rng, i) for i in range(100000)]
    write(out, "authz-100000", {"authz": {"requests": requests}})
    write(out, "authz-1", {"authz": {"requests": requests[:1]}})
    write(out, "arith", None)
    tags = str(Path(__file__).resolve().parent / "policies" / "tags.kelvane")
    for n in (1000, 10000, 50000):
        rng = random.Random(SEED + n)
        plan = {"format_version": "1.2", "resource_changes": [change(rng, i) for i in range(n)]}
        write(out, f"plan-mock-{n}", {"plan": plan, "tags": tags})
        write(out, f"plan-global-{n}", {"tags": tags}, **{"global": {"plan": plan}})


if __name__ == "__main__":
    main()
