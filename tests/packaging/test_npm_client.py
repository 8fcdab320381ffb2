"""The page-side client as the web app's team gets it: packed with npm, installed into a small
TypeScript project and type-checked there against its .d.ts with the TypeScript compiler from npm,
and imported as an ES module."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("VELORIANT_SOURCE_DIR", "../..")
CLIENT = os.path.join(SOURCE, "clients", "js")
TYPESCRIPT = "typescript@5"
PACKAGE = "@veloriant/desktop-client"

# A consumer as the web app would write it: every helper, with the types they promise.
CONSUMER = """
import {
  connectStage, isDesktop, invoke, listen, onSlide, onStatus, restGet, savePng,
  apiConnect, apiDisconnect, stageConnect, stageDisconnect, SOURCES,
  type SlideEvent, type StatusEvent, type StageConnection, type LiveSource,
} from "%s";

async function main(): Promise<void> {
  if (!isDesktop()) return;
  const version: string = await invoke<string>("plugin:app|version");
  const slide: { current: string } = await restGet<{ current: { text: string } }>(
    "192.168.1.42:50001", "v1/status/slide").then((status) => ({ current: status.current.text }));
  await onSlide((shown: SlideEvent) => console.log(shown.current, shown.next));
  await onStatus((status: StatusEvent) => console.log(status.status, status.message ?? ""));
  const unlisten = await listen<number>("custom", (message) => console.log(message.payload + 1));
  await unlisten();
  await apiConnect("localhost:50001");
  await apiDisconnect();
  await stageConnect("localhost:50001", "secret");
  await stageDisconnect();
  const saved: boolean = await savePng("qr.png", new Uint8Array([137, 80, 78, 71]));
  const connection: StageConnection = await connectStage({
    host: "localhost:50001",
    source: SOURCES[2],
    onSource: (source: LiveSource) => console.log(source),
    onGiveUp: (reason: string) => console.log(reason),
  });
  const live: LiveSource | null = connection.source;
  await connection.stop();
  console.log(version, slide, saved, live);
}
main();
"""

# The types must reject what the client does not take.
MISUSE = """
import { connectStage } from "%s";
connectStage({ host: "localhost:50001", source: "telnet" });
"""


def run(*command, cwd):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=600)


class NpmClientTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("npm") is None:
            self.fail("npm is missing: scripts/setup installs it")
        self.folder = tempfile.mkdtemp(prefix="veloriant-npm-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def pack(self):
        packed = run("npm", "pack", "--json", "--pack-destination", self.folder, CLIENT, cwd=self.folder)
        self.assertEqual(packed.returncode, 0, packed.stderr)
        manifest = json.loads(packed.stdout)[0]
        self.assertEqual(manifest["name"], PACKAGE)
        self.assertEqual(sorted(entry["path"] for entry in manifest["files"]),
                         ["package.json", "veloriant.d.ts", "veloriant.js"])
        return os.path.join(self.folder, manifest["filename"])

    def test_packed_client_installs_imports_and_type_checks_a_consumer(self):
        tarball = self.pack()
        project = os.path.join(self.folder, "consumer")
        os.mkdir(project)
        with open(os.path.join(project, "package.json"), "w") as file:
            json.dump({"name": "consumer", "private": True, "type": "module"}, file)
        installed = run("npm", "install", "--no-audit", "--no-fund", tarball, TYPESCRIPT, cwd=project)
        self.assertEqual(installed.returncode, 0, installed.stderr)

        imported = run("node", "--input-type=module", "-e",
                       "import * as c from '%s'; console.log(c.isDesktop(), c.SOURCES.join())" % PACKAGE,
                       cwd=project)
        self.assertEqual((imported.returncode, imported.stdout.strip()),
                         (0, "false stage,api,auto"), imported.stderr)

        tsc = [os.path.join(project, "node_modules", ".bin", "tsc"), "--noEmit", "--strict",
               "--target", "es2022", "--module", "nodenext", "--moduleResolution", "nodenext",
               "--lib", "es2022,dom"]
        for name, source, compiles in (("consumer.ts", CONSUMER, True), ("misuse.ts", MISUSE, False)):
            with self.subTest(name):
                with open(os.path.join(project, name), "w") as file:
                    file.write(source % PACKAGE)
                checked = run(*tsc, name, cwd=project)
                self.assertEqual(checked.returncode == 0, compiles, checked.stdout + checked.stderr)
                if not compiles:
                    self.assertIn("telnet", checked.stdout)


if __name__ == "__main__":
    unittest.main()
