// The end-to-end tests' stand-ins for the outside world, as one process: the
// web API, the account service, two probe hosts and the maker's site, plus a
// control server through which a test changes answers and reads the request
// logs. Prints one JSON line with every base URL, then serves until killed.
//
// Control routes (JSON):
//   GET  /log/{service}              the requests that service received
//   DELETE /log/{service}            forgets them
//   POST /scenario/{service}         {key: "METHOD /path", scenario: Scenario | Scenario[] | null}
//   POST /account                    {signedIn?, token?}
//   POST /nearby                     {pois?, categoryReachM?, refuseWithoutToken?, scenario?} (fakeNearby.ts)
//   POST /folder-address             {name, at?, addressName?, placeId?}: the folder-address answer
//   POST /stop/{service}, /start/{service}
//   POST /georef                     {yawErrorDeg?, cameras?, grid?, maxPairs?} for the "/match" stand-in
// Services: api, account, probe1, probe2, site, georef, storage (edited images; its own
// POST /control sets the edit service's mode).
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { nearbyControl } from "./fakeNearby";
import { fakeAccountService, fakeProbeHost, fakeVersionSite, fakeWebApi, type LoopbackService } from "./loopback";
import { defaultGeorefFake, fakeGeorefService } from "./fakeGeoref";
import { fakeEditStorage, installEditService, newEditServiceState } from "./fakeEditService";

async function main() {
  const account = { signedIn: process.env.FAKES_SIGNED_IN === "1", token: "tok-e2e" as string | null };
  const georef = defaultGeorefFake();
  const api = fakeWebApi();
  const services: Record<string, LoopbackService> = {
    api,
    account: fakeAccountService(account),
    probe1: fakeProbeHost(),
    probe2: fakeProbeHost(),
    site: fakeVersionSite(process.env.FAKES_SITE_VERSION ?? "1.4.7"),
    georef: fakeGeorefService(georef),
  };
  const edits = newEditServiceState();
  services.storage = fakeEditStorage(edits);
  installEditService(services.api!, services.storage, edits);
  for (const s of Object.values(services)) await s.start();
  const nearby = nearbyControl(services.api!);

  const answer = (res: ServerResponse, status: number, body: unknown) => {
    res.writeHead(status, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
    res.end(JSON.stringify(body ?? null));
  };
  const control = createServer((req: IncomingMessage, res: ServerResponse) => {
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      void (async () => {
        let body: Record<string, unknown> = {};
        try {
          body = chunks.length ? (JSON.parse(Buffer.concat(chunks).toString("utf8")) as Record<string, unknown>) : {};
        } catch {
          return answer(res, 400, { error: "bad JSON" });
        }
        const [, verb, name] = (req.url ?? "/").split("?")[0]!.split("/");
        const svc = name ? services[name] : undefined;
        if (req.method === "POST" && verb === "account") {
          if (typeof body.signedIn === "boolean") account.signedIn = body.signedIn;
          if (body.token === null || typeof body.token === "string") account.token = body.token as string | null;
          return answer(res, 200, account);
        }
        if (req.method === "POST" && verb === "nearby") return answer(res, 200, nearby(body));
        if (req.method === "POST" && verb === "georef") {
          Object.assign(georef, body, { served: 0 });
          return answer(res, 200, georef);
        }
        if (req.method === "POST" && verb === "folder-address") {
          api.folderAddress.choose(body as unknown as Parameters<typeof api.folderAddress.choose>[0]);
          return answer(res, 200, true);
        }
        if (!svc) return answer(res, 404, { error: `no service ${name ?? ""}` });
        if (verb === "log" && req.method === "GET") return answer(res, 200, svc.log);
        if (verb === "log" && req.method === "DELETE") {
          svc.log.length = 0;
          return answer(res, 200, true);
        }
        if (verb === "scenario" && req.method === "POST") {
          svc.set(String(body.key), (body.scenario ?? null) as Parameters<LoopbackService["set"]>[1]);
          return answer(res, 200, true);
        }
        if (verb === "stop" && req.method === "POST") {
          await svc.stop();
          return answer(res, 200, true);
        }
        if (verb === "start" && req.method === "POST") {
          await svc.start(svc.port);
          return answer(res, 200, true);
        }
        return answer(res, 404, { error: "unknown control route" });
      })();
    });
  });
  await new Promise<void>((resolve) => control.listen(0, "127.0.0.1", () => resolve()));
  const urls: Record<string, string> = { control: `http://127.0.0.1:${(control.address() as AddressInfo).port}` };
  for (const [k, s] of Object.entries(services)) urls[k] = s.base;
  process.stdout.write(JSON.stringify(urls) + "\n");
  const stop = () => {
    for (const s of Object.values(services)) void s.stop();
    control.close();
    process.exit(0);
  };
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}

void main();
