// The instruments from decoded records: NMEA 2000 fields (SI units:
// radians, m/s, kelvin, pascal) and a few NMEA 0183 sentences.
const DEG = 180 / Math.PI;
const KN = 3600 / 1852;

export const deg = (rad) => (rad * DEG + 360) % 360;
export const fmt = (v, digits) => (v === null || v === undefined || Number.isNaN(v) ? '–' : Number(v).toFixed(digits));

export function latLon(lat, lon) {
  const part = (v, pos, neg) => {
    const a = Math.abs(v);
    const d = Math.floor(a);
    return `${d}°${((a - d) * 60).toFixed(3)}′${v >= 0 ? pos : neg}`;
  };
  return `${part(lat, 'N', 'S')} ${part(lon, 'E', 'W')}`;
}

// Distance (nautical miles) and bearing (degrees) from one point to another.
export function rangeBearing(lat1, lon1, lat2, lon2) {
  const r = Math.PI / 180;
  const p1 = lat1 * r, p2 = lat2 * r, dl = (lon2 - lon1) * r;
  const a = Math.sin((p2 - p1) / 2) ** 2 + Math.cos(p1) * Math.cos(p2) * Math.sin(dl / 2) ** 2;
  const nm = 2 * 3440.065 * Math.asin(Math.min(1, Math.sqrt(a)));
  const y = Math.sin(dl) * Math.cos(p2);
  const x = Math.cos(p1) * Math.sin(p2) - Math.sin(p1) * Math.cos(p2) * Math.cos(dl);
  return { nm, bearing: (Math.atan2(y, x) * DEG + 360) % 360 };
}

// Folds one record into `state` (the latest of each value); returns the
// names of what changed.
export function applyRecord(state, r) {
  if (r.kind === 'n2k' && r.fields) return applyN2k(state, r.pgn, r.fields, r);
  if (r.kind === 'n183' && typeof r.sentence === 'string') return applySentence(state, r.sentence);
  return [];
}

function applyN2k(s, pgn, f, r) {
  const set = (k, v) => { s[k] = { ...v, hex: r.data, pgn }; return [k]; };
  switch (pgn) {
    case 129025:
      if (f.latitude == null || f.longitude == null) return [];
      return set('position', { lat: f.latitude, lon: f.longitude });
    case 129029:
      if (f.latitude == null || f.longitude == null || s.position?.pgn === 129025) return [];
      return set('position', { lat: f.latitude, lon: f.longitude });
    case 129026: return set('cogsog', { cog: f.cog, sog: f.sog });
    case 127250: return f.heading == null ? [] : set('heading', { heading: f.heading, reference: f.reference });
    case 128267: return f.depth == null ? [] : set('depth', { depth: f.depth, offset: f.offset });
    case 128259: return set('stw', { stw: f.speedWaterReferenced });
    case 130306: {
      const key = /^True/.test(f.reference || '') ? 'windTrue' : /Apparent/.test(f.reference || '') ? 'windApparent' : null;
      return key ? set(key, { speed: f.windSpeed, angle: f.windAngle, reference: f.reference }) : [];
    }
    case 130314: return set('pressure', { pa: f.pressure, source: f.source });
    case 130310:
    case 130311:
    case 130312:
    case 130316: {
      s.temperatures = s.temperatures || {};
      const put = (name, k) => { if (k != null) s.temperatures[name] = k; };
      put('water', f.waterTemperature);
      put('air', f.outsideAmbientAirTemperature);
      if (pgn === 130311) put(f.temperatureSource || 'temperature', f.temperature);
      if (pgn === 130312) put(f.source || 'temperature', f.actualTemperature);
      if (pgn === 130316) put(f.source || 'temperature', f.temperature);
      if (pgn === 130310 && f.atmosphericPressure != null && !s.pressure) set('pressure', { pa: f.atmosphericPressure });
      return ['temperatures'];
    }
    case 127508: return set('battery', { voltage: f.voltage, current: f.current, instance: f.instance });
    case 127506: s.batterySoc = f.stateOfCharge; return ['battery'];
    case 127488: return set('engine', { ...(s.engine || {}), rpm: f.speed });
    case 127489: return set('engine', { ...(s.engine || {}), coolant: f.temperature, oilPressure: f.oilPressure, alternator: f.alternatorPotential, fuelRate: f.fuelRate });
    case 129038:
    case 129039:
    case 129041:
    case 129794:
    case 129809:
    case 129810: return aisRecord(s, pgn, f);
    default: return [];
  }
}

function aisRecord(s, pgn, f) {
  if (f.mmsi == null) return [];
  s.ais = s.ais || new Map();
  const t = s.ais.get(f.mmsi) || { mmsi: f.mmsi };
  if (f.name) t.name = f.name.trim();
  if (f.latitude != null && f.longitude != null) {
    t.lat = f.latitude; t.lon = f.longitude; t.cog = f.cog; t.sog = f.sog; t.seen = Date.now();
  }
  s.ais.set(f.mmsi, t);
  return ['ais'];
}

// A sentence's fields, without its checksum.
function fieldsOf(text) {
  const star = text.indexOf('*');
  return (star < 0 ? text : text.slice(0, star)).trim().split(',');
}

function nmeaLatLon(v, h) {
  if (!v) return null;
  const dot = v.indexOf('.');
  const degLen = (dot < 0 ? v.length : dot) - 2;
  const d = Number(v.slice(0, degLen)) + Number(v.slice(degLen)) / 60;
  return h === 'S' || h === 'W' ? -d : d;
}

function applySentence(s, text) {
  const f = fieldsOf(text);
  const type = f[0].slice(-3);
  const r = Math.PI / 180;
  const sentence = (v) => ({ ...v, sentence: f[0] });
  // NMEA 2000 values, when there are any, are the ones shown.
  const have = (k) => s[k] && s[k].pgn;
  switch (type) {
    case 'RMC': {
      if (f[2] !== 'A') return [];
      const out = [];
      if (!have('position')) { s.position = sentence({ lat: nmeaLatLon(f[3], f[4]), lon: nmeaLatLon(f[5], f[6]) }); out.push('position'); }
      if (!have('cogsog')) { s.cogsog = sentence({ sog: Number(f[7]) / KN, cog: Number(f[8]) * r }); out.push('cogsog'); }
      return out;
    }
    case 'HDT': case 'HDG': case 'HDM':
      if (have('heading') || f[1] === '') return [];
      s.heading = sentence({ heading: Number(f[1]) * r, reference: type === 'HDT' ? 'True' : 'Magnetic' });
      return ['heading'];
    case 'DPT':
      if (have('depth') || f[1] === '') return [];
      s.depth = sentence({ depth: Number(f[1]), offset: Number(f[2] || 0) });
      return ['depth'];
    case 'MWV': {
      const key = f[2] === 'T' ? 'windTrue' : 'windApparent';
      if (have(key) || f[5] !== 'A') return [];
      const unit = { N: 1 / KN, K: 1 / 3.6, M: 1 }[f[4]] ?? 1;
      s[key] = sentence({ angle: Number(f[1]) * r, speed: Number(f[3]) * unit });
      return [key];
    }
    default: return [];
  }
}

export const knots = (ms) => ms * KN;
export const celsius = (k) => k - 273.15;
